#pragma once

#include <optional>

#include "kaso/ui/Event.h"

union SDL_Event;

namespace kaso::ui {

struct TranslatedEvent {
    Event event;
    Modifiers modifiers;
};

// The window system's event as ours: pointer positions in device pixels (window coordinates
// times `scale`), keys by name. None for events widgets do not see.
std::optional<TranslatedEvent> translate_sdl_event(SDL_Event const& event, float scale);

// Whether the window system runs and this thread may use it: not while the launcher is still
// starting it on another thread (meanwhile the launcher's thread paints the first frame).
bool window_system_running();

// For the launcher: the window system is being started on another thread, or no longer is.
void set_window_system_starting(bool starting);

// Turns the input method on, so typed text arrives as text events, where the window system
// runs. The launcher turns it on itself once the window is up.
void start_text_input();

}
