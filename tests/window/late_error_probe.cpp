// Shuts the window system down with a protocol error still on its way, as the launcher does,
// and exits with success only if the process is still there to do so.
//
// A window is made and destroyed on one connection; a second connection then sends an event
// to it, unread. SDL shuts down (putting back the error handler it found when it started), and
// only then is the second connection closed, which reads the BadWindow. Xlib's default handler
// ends the process with status 1 at that point.

#include <SDL.h>
#include <X11/Xlib.h>

#include <cstdio>

#include "kaso/ui/WindowSystemErrors.h"

int main()
{
    kaso::ui::survive_window_system_errors();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "cannot start the window system: %s\n", SDL_GetError());
        return 2;
    }
    SDL_Window* window = SDL_CreateWindow("late error", 0, 0, 64, 64, SDL_WINDOW_SHOWN);
    Display* first = XOpenDisplay(nullptr);
    Display* second = XOpenDisplay(nullptr);
    if (!window || !first || !second) {
        std::fprintf(stderr, "cannot open the window or the connections\n");
        return 2;
    }
    Window gone = XCreateSimpleWindow(first, DefaultRootWindow(first), 0, 0, 8, 8, 0, 0, 0);
    XDestroyWindow(first, gone);
    XSync(first, False);

    XClientMessageEvent event {};
    event.type = ClientMessage;
    event.window = gone;
    event.format = 8;
    XSendEvent(second, gone, False, NoEventMask, reinterpret_cast<XEvent*>(&event));
    XFlush(second);

    SDL_DestroyWindow(window);
    SDL_Quit();
    XCloseDisplay(second);
    XCloseDisplay(first);
    std::puts("survived a protocol error read after the window system shut down");
    return 0;
}
