// Its own program: the launcher's ways of failing. The window system starts on a thread of its
// own while the first frame is built and painted, and whichever fails, the launcher says why and
// returns (with that thread joined) instead of hanging or dying.

#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

#include "kaso/ui/Launch.h"
#include "kaso/ui/Scene.h"

using namespace kaso::ui;
using namespace kaso::ui::launch;

namespace {

// A root that paints something, so the first frame has work in it.
class Backdrop final : public Widget {
public:
    void draw(Scene& scene, DrawContext&) override { scene.fill_rect(m_rect, Color::rgb(30, 40, 50)); }
};

// A root that closes its window as soon as the window exists: the frame painted while the window
// system starts is the first sync, every later one comes from the loop.
class ClosesAtOnce final : public Widget {
public:
    void sync(SyncContext&) override
    {
        if (++m_syncs < 2)
            return;
        SDL_Event quit {};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }

private:
    int m_syncs { 0 };
};

// Sets an environment variable, or unsets it for none, for the life of the value.
class ScopedEnvironment {
public:
    ScopedEnvironment(char const* name, char const* value)
        : m_name(name)
    {
        if (char const* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    char const* m_name;
    std::optional<std::string> m_old;
};

class LaunchRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = std::filesystem::temp_directory_path() / ("kaso-launch-run-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        ::setenv("XDG_DATA_HOME", m_dir.c_str(), 1);
        // No such driver: SDL cannot start, whatever display the machine has.
        ::setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    LaunchDescriptor descriptor(std::vector<std::string> arguments)
    {
        LaunchDescriptor d;
        d.application_id = "io.kaso.launchtest";
        d.arguments = std::move(arguments);
        d.build_default = [this] {
            ++built;
            return std::make_unique<Backdrop>();
        };
        d.build_from_args = [](LaunchArgs const&) -> kaso::ErrorOr<WidgetBox> { return kaso::make_error("no such page"); };
        d.initial_window_size = [](LaunchArgs const&) { return WindowSize { 320, 200 }; };
        d.plays_at_launch = [](LaunchArgs const&) { return false; };
        return d;
    }

    std::filesystem::path m_dir;
    int built { 0 };
};

}

TEST_F(LaunchRun, AWindowSystemThatCannotStartIsReportedAfterTheFirstFrameIsBuilt)
{
    auto result = run(descriptor({}));
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().message.find("cannot start the window system"), std::string::npos) << result.error().message;
    EXPECT_EQ(built, 1);
}

TEST_F(LaunchRun, ARootThatCannotBeBuiltIsReportedRatherThanTheWindowSystem)
{
    auto result = run(descriptor({ "--window-size", "640x480" }));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "no such page");
    EXPECT_EQ(built, 0);
}

TEST_F(LaunchRun, WithoutADisplayTheWindowSystemIsNotStartedUnseen)
{
    // SDL's own order of drivers: it ends in drivers that show nothing, which are refused.
    ScopedEnvironment driver("SDL_VIDEODRIVER", nullptr);
    ScopedEnvironment display("DISPLAY", nullptr);
    ScopedEnvironment wayland("WAYLAND_DISPLAY", nullptr);
    auto result = run(descriptor({}));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, no_display_error);
}

TEST_F(LaunchRun, ADriverThatShowsNothingRunsWhenNamed)
{
    for (char const* named : { "offscreen", "x11,offscreen" }) {
        SCOPED_TRACE(named);
        ScopedEnvironment driver("SDL_VIDEODRIVER", named);
        ScopedEnvironment display("DISPLAY", nullptr);
        ScopedEnvironment wayland("WAYLAND_DISPLAY", nullptr);
        auto d = descriptor({});
        d.build_default = [] { return std::make_unique<ClosesAtOnce>(); };
        auto result = run(std::move(d));
        EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message);
    }
}
