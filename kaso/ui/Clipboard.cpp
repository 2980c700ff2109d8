/*
 * Gives the program one clipboard: with a window system running it reads and writes SDL's desktop
 * clipboard, and otherwise a process-wide string stands in, whose writes can be made to fail.
 */
#include "kaso/ui/Clipboard.h"

#include <SDL.h>

#include "kaso/platform/Log.h"
#include "kaso/ui/SdlInput.h"

namespace kaso::ui {

namespace {

std::string& fallback()
{
    static std::string text;
    return text;
}

bool& refuses()
{
    static bool refuses = false;
    return refuses;
}

}

void Clipboard::set_in_memory_refuses(bool refuses_text) { refuses() = refuses_text; }

bool Clipboard::uses_desktop() { return window_system_running(); }

std::string Clipboard::text()
{
    if (!uses_desktop())
        return fallback();
    char* text = SDL_GetClipboardText();
    // A null from SDL comes back as empty text.
    if (!text)
        return {};
    // SDL hands over its own allocation, so the text is copied before SDL_free releases it.
    std::string copy(text);
    SDL_free(text);
    return copy;
}

bool Clipboard::set_text(std::string const& text)
{
    if (!uses_desktop()) {
        // The refusal flag matters only for the in-memory clipboard.
        if (refuses())
            return false;
        fallback() = text;
        return true;
    }
    if (SDL_SetClipboardText(text.c_str()) != 0) {
        kaso::log::target("kaso::ui")->warn("clipboard text not set error={}", SDL_GetError());
        return false;
    }
    return true;
}

}
