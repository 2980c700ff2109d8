// Its own program: the launcher's ways of failing. The window system starts on a thread of its
// own while the first frame is built and painted, and whichever fails, the launcher says why and
// returns (with that thread joined) instead of hanging or dying.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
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
