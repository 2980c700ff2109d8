#include "kaso/ui/EventWait.h"

#include <SDL_syswm.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>

namespace kaso::ui {

std::unique_ptr<EventWait> EventWait::for_window(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
        return nullptr;
    int wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd < 0)
        return nullptr;
    return std::unique_ptr<EventWait>(new EventWait(ConnectionNumber(info.info.x11.display), wake_fd));
}

EventWait::~EventWait() { close(m_wake_fd); }

void EventWait::wake() const
{
    // A counter already above zero wakes the wait just the same; a full one (never, in
    // practice) refuses the write with EAGAIN, and the wait is woken anyway.
    uint64_t one = 1;
    [[maybe_unused]] auto written = write(m_wake_fd, &one, sizeof one);
}

namespace {

// Pumps the window system, so that whatever Xlib has read off the connection (the presented
// frame's sync reads every event that came before its reply) becomes SDL's events, and takes
// the first. Not SDL_PollEvent: that pumps only once per round of polls, and a round left
// unfinished (the caller took one event and went on) would leave events read but unseen while
// the wait sleeps on a connection that has nothing more to say.
bool take_event(SDL_Event& event)
{
    SDL_PumpEvents();
    return SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
}

}

bool EventWait::wait(SDL_Event& event, int timeout_ms)
{
    using Clock = std::chrono::steady_clock;
    auto const deadline = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
    while (true) {
        if (take_event(event))
            return true;
        int left = -1;
        if (timeout_ms >= 0) {
            auto rest = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (rest <= 0)
                return false;
            left = int(rest);
        }
        pollfd fds[] = { { m_connection_fd, POLLIN, 0 }, { m_wake_fd, POLLIN, 0 } };
        int ready = poll(fds, 2, left);
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready > 0 && (fds[1].revents & POLLIN)) {
            uint64_t count = 0;
            [[maybe_unused]] auto read_back = read(m_wake_fd, &count, sizeof count);
            return take_event(event);
        }
        // The connection spoke, or the time ran out (the next round says which): what the
        // window system sent may have made no event of SDL's, and then the wait goes on.
    }
}

}
