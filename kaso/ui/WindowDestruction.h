#pragma once

#include <SDL.h>

namespace kaso::ui {

// Another client on X11 can destroy the window outright (as `xdotool windowclose` does) instead
// of asking it to close. SDL takes no notice: no event says so, and the program would run on
// with nothing on screen until killed. While a window is watched, its destruction comes out of
// SDL's queue as one system event, which `is_window_destruction` recognises; every other system
// event is dropped before it is queued, so nothing wakes the loop that did not before.
//
// The sorting is SDL's event filter, and SDL empties its queue as a filter goes in: it goes in
// once SDL has started and before the window opens, while nothing is queued. Where the window is
// not on X11 nothing is watched. One window at a time.

// After SDL_Init, before the window opens.
void prepare_window_destruction_watch();
// Once the window is open, until the loop ends.
void watch_window_destruction(SDL_Window* window);
void stop_watching_window_destruction();

bool is_window_destruction(SDL_Event const& event);

}
