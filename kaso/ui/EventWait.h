#pragma once

#include <SDL.h>

#include <memory>

namespace kaso::ui {

// The event loop's wait, for a window on X11: it sleeps on the X connection and on an eventfd
// of its own, so waking it from another thread is one write. SDL's own wake-up (an event pushed
// into SDL_WaitEvent) sends a message through the X server and back on its second connection:
// two sockets and another process for every picture of a playing video.
class EventWait {
public:
    // Null where the window is not on X11 (or no eventfd can be had): the loop then waits in
    // SDL and is woken through it.
    static std::unique_ptr<EventWait> for_window(SDL_Window* window);

    EventWait(EventWait const&) = delete;
    EventWait& operator=(EventWait const&) = delete;
    ~EventWait();

    // Any thread: the loop's current or next wait returns.
    void wake() const;

    // UI thread: the next event, or false once `timeout_ms` passed (-1: no limit) or a wake
    // came. Events SDL or Xlib already read are returned without sleeping; what the window
    // system sends that makes no event does not end the wait.
    bool wait(SDL_Event& event, int timeout_ms);

private:
    EventWait(int connection_fd, int wake_fd)
        : m_connection_fd(connection_fd)
        , m_wake_fd(wake_fd)
    {
    }

    int m_connection_fd;
    int m_wake_fd;
};

}
