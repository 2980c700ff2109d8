/*
 * Tests the real media engine against a generated five-second WebM clip, opened both as a local
 * file and through a loopback HTTP server. The suite fixture makes the clip and starts the server
 * once per process. Each test gets a fresh engine plus an EngineDriver, which pumps the engine's
 * events, waits for an event type, records events and counts distinct frames. Tests open an
 * address, drive play, pause and seek, then check state, position, the current frame and the
 * recorded events. If the clip, the server or a Real engine is not available, every test stops in
 * SetUp with the reason.
 */
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include <gtest/gtest.h>

#include "kaso/media/MediaEngine.h"
#include "tests/media/ClipServer.h"
#include "tests/media/EngineDriver.h"

using namespace std::chrono_literals;
using namespace kaso::media;
using kaso::media::testing::ClipServer;
using kaso::media::testing::EngineDriver;

namespace {

// Absolute difference of two unsigned values without wrap-around: distance(4990, 5000) gives 10,
// where 4990 - 5000 would wrap to nearly 2^64.
uint64_t distance(uint64_t a, uint64_t b) { return a > b ? a - b : b - a; }

class RealEngine : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The process id in the directory name keeps concurrent runs in separate processes from
        // sharing, or removing, each other's clip.
        s_directory = std::filesystem::temp_directory_path() / ("kaso-media-test-" + std::to_string(getpid()));
        s_clip = kaso::media::testing::make_webm_clip(s_directory, 5);
        // With no clip, no server is started, and SetUp reports the missing clip first.
        if (!s_clip.empty())
            s_server = new ClipServer(s_clip);
    }

    static void TearDownTestSuite()
    {
        // The server is deleted and nulled before the directory goes. The error_code overload of
        // remove_all reports failure instead of throwing, so teardown cannot throw.
        delete s_server;
        s_server = nullptr;
        std::error_code ignored;
        std::filesystem::remove_all(s_directory, ignored);
    }

    void SetUp() override
    {
        ASSERT_FALSE(s_clip.empty()) << "the WebM test clip could not be made";
        ASSERT_TRUE(s_server && s_server->is_running()) << "the loopback server did not start";
        engine = MediaEngine::create();
        // Any engine kind other than Real aborts the test, printing the reason the engine gives.
        ASSERT_EQ(engine->kind(), EngineKind::Real) << engine->unavailable_reason();
        driver = std::make_unique<EngineDriver>(*engine);
    }

    static std::string file_address() { return "file://" + s_clip.string(); }
    static std::string http_address(std::string const& path) { return s_server->address_of(path); }

    void expect_failure_without_a_picture(std::string const& address)
    {
        // The address must be accepted at open, because the failure is expected later as an event.
        // The extra 300 ms of pumping lets any late frame or state change show before the checks.
        ASSERT_TRUE(engine->open(address).has_value());
        engine->play();
        ASSERT_TRUE(driver->wait_for<MediaError>(15s)) << address;
        driver->pump_for(300ms);
        EXPECT_EQ(engine->state(), PlaybackState::Failed);
        EXPECT_FALSE(engine->is_ready());
        EXPECT_FALSE(engine->is_playing());
        EXPECT_EQ(engine->current_frame(), nullptr);
        EXPECT_FALSE(driver->saw<FirstFrame>());
        // Every reported error, not just the first, must carry a message.
        for (auto const& error : driver->events_of<MediaError>())
            EXPECT_FALSE(error.message.empty());
    }

    std::unique_ptr<MediaEngine> engine;
    std::unique_ptr<EngineDriver> driver;

    static inline std::filesystem::path s_directory;
    static inline std::filesystem::path s_clip;
    static inline ClipServer* s_server { nullptr };
};

}

TEST_F(RealEngine, DecodesRealMedia)
{
    EXPECT_TRUE(engine->decodes_real_media());
    EXPECT_TRUE(engine->unavailable_reason().empty());
}

TEST_F(RealEngine, LocalFileBecomesReadyWithItsDurationAndPlaysDistinctFrames)
{
    ASSERT_TRUE(engine->open(file_address()).has_value());
    ASSERT_TRUE(driver->wait_for<FirstFrame>(10s));
    // The first frame is expected at pts 0 with the clip's 320 x 240 size.
    auto first = driver->events_of<FirstFrame>()[0];
    EXPECT_EQ(first.width, 320u);
    EXPECT_EQ(first.height, 240u);
    EXPECT_EQ(first.pts_ms, 0u);
    ASSERT_TRUE(driver->pump_until([&] { return engine->duration_ms().has_value(); }, 5s));
    // The duration may arrive after the first frame, so the test pumps for it and then allows 50
    // ms either side of 5,000.
    EXPECT_LE(distance(*engine->duration_ms(), 5'000), 50u) << *engine->duration_ms();

    // The clip has sound and the machine may have no audio device: video must play regardless.
    engine->play();
    // Forty different frames within ten seconds show that video advances, not one picture
    // repeated.
    EXPECT_EQ(driver->count_distinct_frames(40, 10s), 40u);
    EXPECT_EQ(engine->state(), PlaybackState::Playing);
    EXPECT_GT(engine->position_ms(), 0u);
    EXPECT_GT(engine->current_frame()->pts_ms, 0u);
}

TEST_F(RealEngine, SeekWhilePausedShowsThePictureAtTheTarget)
{
    ASSERT_TRUE(engine->open(file_address()).has_value());
    ASSERT_TRUE(driver->wait_for<FirstFrame>(10s));
    engine->seek_to_ms(2'500);
    // The position reports the target at once, before the seek completes. After SeekCompleted,
    // both the frame and the position must lie within 34 ms of 2,500.
    EXPECT_EQ(engine->position_ms(), 2'500u);
    ASSERT_TRUE(driver->wait_for<SeekCompleted>(10s));
    auto frame = engine->current_frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_LE(distance(frame->pts_ms, 2'500), 34u) << frame->pts_ms;
    EXPECT_LE(distance(engine->position_ms(), 2'500), 34u) << engine->position_ms();
    EXPECT_EQ(engine->state(), PlaybackState::Paused);
}

TEST_F(RealEngine, EndOfStreamIsReportedAndPlayStartsAgain)
{
    ASSERT_TRUE(engine->open(file_address()).has_value());
    // Starting at 4,300 of 5,000 ms reaches EndOfStream after well under a second of play.
    engine->seek_to_ms(4'300);
    engine->play();
    ASSERT_TRUE(driver->wait_for<EndOfStream>(10s));
    driver->pump_for(50ms);
    EXPECT_EQ(engine->state(), PlaybackState::Ended);
    EXPECT_FALSE(engine->is_playing());
    // At the end, the position equals the duration exactly.
    EXPECT_EQ(engine->position_ms(), *engine->duration_ms());

    // Forgetting events drops the SeekCompleted from the earlier seek, so the one read next comes
    // from this play. Play after the end seeks back to under 100 ms and plays again.
    driver->forget_events();
    engine->play();
    ASSERT_TRUE(driver->wait_for<SeekCompleted>(10s));
    EXPECT_LT(driver->events_of<SeekCompleted>()[0].position_ms, 100u);
    ASSERT_TRUE(driver->pump_until([&] { return engine->state() == PlaybackState::Playing; }, 5s));
    EXPECT_LT(engine->position_ms(), 4'000u);
}

TEST_F(RealEngine, LoopbackHttpStreamBuffersPlaysAndSeeks)
{
    ASSERT_TRUE(engine->open(http_address("/clip.webm")).has_value());
    engine->play();
    ASSERT_TRUE(driver->wait_for<FirstFrame>(15s));
    ASSERT_TRUE(driver->pump_until([&] { return engine->duration_ms().has_value(); }, 5s));
    EXPECT_LE(distance(*engine->duration_ms(), 5'000), 50u);
    EXPECT_GE(driver->count_distinct_frames(20, 10s), 20u);

    // The last buffering event, and the engine's own figure, must both be 100 once the stream
    // plays.
    auto buffering = driver->events_of<BufferingChanged>();
    ASSERT_FALSE(buffering.empty());
    EXPECT_EQ(buffering.back().percent, 100);
    EXPECT_EQ(engine->buffering_percent(), 100);

    // Pausing first keeps playback from moving the frame on before it is checked against the 3,000
    // target.
    engine->pause();
    engine->seek_to_ms(3'000);
    ASSERT_TRUE(driver->wait_for<SeekCompleted>(10s));
    EXPECT_LE(distance(engine->current_frame()->pts_ms, 3'000), 34u) << engine->current_frame()->pts_ms;
}

TEST_F(RealEngine, StalledStreamHoldsForBufferingAndResumes)
{
    ASSERT_TRUE(engine->open(http_address("/stalling.webm")).has_value());
    engine->play();

    // The server stops at half the clip. Whether playback got going before it drained what
    // arrived or the buffer never filled, the engine holds with a picture shown.
    ASSERT_TRUE(driver->pump_until(
        [&] { return engine->is_ready() && engine->buffering_percent() < 100 && engine->state() == PlaybackState::Paused; },
        15s));
    // A buffering hold shows the Paused state while is_playing stays true, unlike a pause the
    // caller asked for.
    EXPECT_TRUE(engine->is_playing()) << "a buffering hold is not a pause asked for";
    auto held_at = engine->position_ms();
    EXPECT_LT(held_at, 4'000u);
    driver->forget_events();

    // Releasing the stall lets the server send the rest. The engine must return to Playing with
    // buffering at 100, then reach the end past where it held.
    s_server->release_stall();
    ASSERT_TRUE(driver->pump_until([&] { return engine->state() == PlaybackState::Playing; }, 15s));
    EXPECT_EQ(engine->buffering_percent(), 100);
    auto buffering = driver->events_of<BufferingChanged>();
    ASSERT_FALSE(buffering.empty());
    EXPECT_EQ(buffering.back().percent, 100);
    ASSERT_TRUE(driver->wait_for<EndOfStream>(15s));
    EXPECT_GT(engine->position_ms(), held_at);
}

TEST_F(RealEngine, PicturesArriveInTheDecodersPlanesWithTheShapeTheyAreShownIn)
{
    // Each case gives the clip's pixel aspect ratio and the display size the frame must report.
    struct Case {
        char const* name;
        int pixel_width, pixel_height;
        uint32_t display_width, display_height;
    };
    Case const cases[] = {
        { "square pixels", 1, 1, 320, 240 },
        // 320 x 240 stored pixels, each 4/3 as wide as high: shown 426 wide.
        { "wide pixels", 4, 3, 426, 240 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto clip = kaso::media::testing::make_webm_clip(s_directory, 1, c.pixel_width, c.pixel_height);
        ASSERT_FALSE(clip.empty());
        // Clearing events makes FirstFrame [0] this clip's first frame, not the previous case's.
        driver->forget_events();
        ASSERT_TRUE(engine->open("file://" + clip.string()).has_value());
        ASSERT_TRUE(driver->wait_for<FirstFrame>(10s));
        auto first = driver->events_of<FirstFrame>()[0];
        EXPECT_EQ(first.width, c.display_width);
        EXPECT_EQ(first.height, c.display_height);
        auto frame = engine->current_frame();
        ASSERT_NE(frame, nullptr);
        // I420 holds a full-size luma plane and two chroma planes halved in each direction, so
        // stored sizes stay 320 x 240 and 160 x 120 whatever the display shape.
        EXPECT_EQ(frame->layout, kaso::media::PixelLayout::I420);
        EXPECT_EQ(frame->width, 320u);
        EXPECT_EQ(frame->height, 240u);
        EXPECT_EQ(frame->display_width, c.display_width);
        EXPECT_EQ(frame->display_height, c.display_height);
        // Each plane lies inside the frame's bytes, rows long enough for its samples.
        uint32_t const widths[] = { 320, 160, 160 }, heights[] = { 240, 120, 120 };
        for (std::size_t plane = 0; plane < 3; ++plane) {
            auto const& p = frame->planes[plane];
            ASSERT_NE(p.data, nullptr);
            EXPECT_GE(p.stride, widths[plane]);
            EXPECT_GE(p.data, frame->bytes.data());
            // The end of a plane's last row must not pass the end of the frame's bytes. For luma
            // with stride 320, that end is data + 320 × 239 + 320, which is 76,800 bytes past
            // data.
            EXPECT_LE(p.data + std::size_t(p.stride) * (heights[plane] - 1) + widths[plane], frame->bytes.data() + frame->bytes.size());
        }
    }
}

TEST_F(RealEngine, MissingStreamIsAnErrorWithoutAPicture)
{
    expect_failure_without_a_picture(http_address("/missing.webm"));
}

TEST_F(RealEngine, BodyThatIsNotMediaIsAnErrorWithoutAPicture)
{
    expect_failure_without_a_picture(http_address("/page.html"));
}

TEST_F(RealEngine, NonMediaFileIsAnErrorWithoutAPicture)
{
    auto text = s_directory / "notes.txt";
    {
        // The file is filled with repeated text lines, so the engine reads real bytes that are not
        // media.
        std::FILE* file = std::fopen(text.c_str(), "w");
        ASSERT_NE(file, nullptr);
        for (int line = 0; line < 100; ++line)
            std::fputs("plain text, not a video\n", file);
        std::fclose(file);
    }
    expect_failure_without_a_picture("file://" + text.string());
}

TEST_F(RealEngine, RefusedAddressIsAnErrorAtOnceAndAsAnEvent)
{
    // Each refused address fails at open and also queues a MediaError with the same message. After
    // that, play and seek leave the engine with no frame.
    for (auto const* address : { "ftp://127.0.0.1/clip.webm", "", "/tmp/clip.webm", "https://" }) {
        driver->forget_events();
        auto opened = engine->open(address);
        ASSERT_FALSE(opened.has_value()) << address;
        auto events = engine->poll();
        ASSERT_FALSE(events.empty());
        auto const* error = std::get_if<MediaError>(&events.front());
        ASSERT_NE(error, nullptr) << address;
        EXPECT_EQ(error->message, opened.error().message);
        EXPECT_EQ(engine->state(), PlaybackState::Failed);
        engine->play();
        engine->seek_to_ms(1'000);
        EXPECT_EQ(engine->current_frame(), nullptr);
    }
    // A good address afterwards plays normally.
    ASSERT_TRUE(engine->open(file_address()).has_value());
    ASSERT_TRUE(driver->wait_for<FirstFrame>(10s));
}
