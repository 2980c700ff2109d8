// The event loop's own wait on X11, on a real window (run under Xvfb): woken from other threads
// with nothing lost, within its time limit, and never asleep on events already read.

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <chrono>
#include <memory>
#include <thread>

#include "kaso/ui/EventWait.h"

using kaso::ui::EventWait;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// One window for every case: the window system is started once, as the launcher does.
class EventWaitTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
        window = SDL_CreateWindow("event wait", 0, 0, 200, 120, SDL_WINDOW_SHOWN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        ASSERT_NE(SDL_GetWindowSurface(window), nullptr) << SDL_GetError();
        ASSERT_EQ(SDL_UpdateWindowSurface(window), 0);
        wait = EventWait::for_window(window);
    }

    static void TearDownTestSuite()
    {
        wait.reset();
        if (window)
            SDL_DestroyWindow(window);
        SDL_Quit();
    }

    // Reads what came before (the window's mapping, the last case's events), so each case
    // starts with nothing to read.
    void SetUp() override
    {
        ASSERT_NE(wait, nullptr) << "an X11 window gets the loop's own wait (video driver " << SDL_GetCurrentVideoDriver() << ")";
        SDL_Event event;
        while (wait->wait(event, 100)) { }
    }

    static inline SDL_Window* window { nullptr };
    static inline std::unique_ptr<EventWait> wait;
};

TEST_F(EventWaitTest, AWakeFromAnotherThreadEndsTheWaitWithoutAnEvent)
{
    for (auto delay : { 0ms, 50ms }) {
        SCOPED_TRACE(delay.count());
        // A wake before the wait begins is not lost either.
        std::thread waker([&] {
            std::this_thread::sleep_for(delay);
            wait->wake();
        });
        auto start = Clock::now();
        SDL_Event event;
        bool got = wait->wait(event, 10'000);
        auto waited = Clock::now() - start;
        waker.join();
        EXPECT_FALSE(got);
        EXPECT_LT(waited, 5s);
    }
    // Many wakes at once end one wait; the next one sleeps its time again.
    for (int i = 0; i < 5; ++i)
        wait->wake();
    SDL_Event event;
    EXPECT_FALSE(wait->wait(event, 10'000));
    auto start = Clock::now();
    EXPECT_FALSE(wait->wait(event, 80));
    EXPECT_GE(Clock::now() - start, 70ms);
}

TEST_F(EventWaitTest, WhatMakesNoEventDoesNotEndTheWait)
{
    // A client message of a kind SDL does not know, sent to the window from another connection,
    // wakes the connection but gives SDL nothing to report.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_EQ(SDL_GetWindowWMInfo(window, &info), SDL_TRUE);
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    std::thread sender([&] {
        std::this_thread::sleep_for(30ms);
        XClientMessageEvent message {};
        message.type = ClientMessage;
        message.window = info.info.x11.window;
        message.message_type = XInternAtom(other, "VEXA_TEST_NOTHING", False);
        message.format = 32;
        XSendEvent(other, info.info.x11.window, False, NoEventMask, reinterpret_cast<XEvent*>(&message));
        XFlush(other);
    });
    auto start = Clock::now();
    SDL_Event event;
    EXPECT_FALSE(wait->wait(event, 300));
    EXPECT_GE(Clock::now() - start, 280ms) << "the wait ended on what made no event";
    sender.join();
    XCloseDisplay(other);
}

TEST_F(EventWaitTest, EventsAlreadyReadAreReturnedWithoutSleeping)
{
    SDL_Event event;
    SDL_Event pushed {};
    pushed.type = SDL_RegisterEvents(1);
    ASSERT_EQ(SDL_PushEvent(&pushed), 1);
    ASSERT_TRUE(wait->wait(event, 10'000));
    EXPECT_EQ(event.type, pushed.type);

    // The pointer moves into the window through another connection; the window's next present
    // syncs with the server, which has Xlib read those events off the connection before the
    // wait starts, so the connection itself has nothing more to say.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XWarpPointer(other, None, DefaultRootWindow(other), 0, 0, 0, 0, 100, 60);
    XSync(other, False);
    XCloseDisplay(other);
    ASSERT_EQ(SDL_UpdateWindowSurface(window), 0);
    auto start = Clock::now();
    bool got = wait->wait(event, 10'000);
    EXPECT_TRUE(got);
    EXPECT_LT(Clock::now() - start, 5s);
}

}
