/*
 * Watches one X11 window for destruction through SDL's event filter, which lets through every
 * non-system event and, of system events, only the watched window's DestroyNotify. The window is
 * kept in an atomic that the filter reads on whichever thread queues an event.
 */
#include "kaso/ui/WindowDestruction.h"

#include <SDL_syswm.h>

#include <atomic>

namespace kaso::ui {

namespace {

// The watched window as the X server names it; None while nothing is watched. Read by the
// filter on whichever thread queues an event.
std::atomic<Window> s_watched_window { None };

bool destroys_watched_window(SDL_Event const& event)
{
    Window watched = s_watched_window.load();
    if (event.type != SDL_SYSWMEVENT || watched == None)
        return false;
    SDL_SysWMmsg const* message = event.syswm.msg;
    return message && message->subsystem == SDL_SYSWM_X11 && message->msg.x11.event.type == DestroyNotify
        && message->msg.x11.event.xdestroywindow.window == watched;
}

// SDL queues an event only when the filter answers nonzero, so any other system event is dropped
// here.
int keep_only_watched_destruction(void*, SDL_Event* event) { return event->type != SDL_SYSWMEVENT || destroys_watched_window(*event); }

}

void prepare_window_destruction_watch() { SDL_SetEventFilter(keep_only_watched_destruction, nullptr); }

void watch_window_destruction(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return;
    s_watched_window = info.info.x11.window;
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void stop_watching_window_destruction()
{
    // Exchanging clears the watch and tells whether there was one, so system events are disabled
    // only once.
    if (s_watched_window.exchange(None) != None)
        SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
}

bool is_window_destruction(SDL_Event const& event) { return destroys_watched_window(event); }

}
