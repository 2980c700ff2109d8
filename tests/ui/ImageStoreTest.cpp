/*
 * These tests cover image decoding and the asynchronous image store. Helpers build tiny PNG, JPEG
 * and lossless WebP pictures with known pixels in memory, using cairo, libjpeg and libwebp.
 * decode_image must turn each into a four-bytes-per-pixel image with premultiplied alpha, and
 * reject empty, foreign, truncated or oversized input. ImageStore takes a fetch callback that its
 * workers run: get answers at once with Loading, Loaded or Failed, and block_until_idle waits for
 * outstanding fetches. Failures are remembered rather than fetched again, and decoded pictures
 * past a memory budget are evicted least recently used first.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cairo.h>
#include <cstring>
#include <future>
#include <jpeglib.h>
#include <webp/encode.h>

#include "kaso/ui/ImageDecode.h"
#include "kaso/ui/ImageStore.h"
#include "tests/CollidingKeys.h"

using namespace kaso::ui;
using namespace kaso::ui::image_store;
using namespace std::chrono_literals;

namespace {

// How long a test waits for the store to settle: the wait ends as soon as it is idle, so this only
// needs to be far above what a fetch takes on a starved machine.
constexpr auto settle = 30s;

using Bytes = std::vector<std::byte>;

// A 4x3 picture: opaque red on the left half, half-transparent blue on the right.
std::vector<uint8_t> sample_rgba()
{
    // Row by row, four bytes per pixel in R, G, B, A order, 48 bytes in all. webp_bytes passes a
    // stride of 16, which is 4 pixels times 4 bytes.
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            if (x < 2)
                rgba.insert(rgba.end(), { 255, 0, 0, 255 });
            else
                rgba.insert(rgba.end(), { 0, 0, 255, 128 });
        }
    return rgba;
}

// Write callback for cairo's PNG stream: appends each chunk to the Bytes passed as closure.
// Reporting success every time lets cairo write the whole stream.
cairo_status_t append(void* closure, unsigned char const* data, unsigned int length)
{
    auto* out = static_cast<Bytes*>(closure);
    out->insert(out->end(), reinterpret_cast<std::byte const*>(data), reinterpret_cast<std::byte const*>(data) + length);
    return CAIRO_STATUS_SUCCESS;
}

// Draws the same picture as sample_rgba. The SOURCE operator writes the half-transparent blue as
// given rather than compositing it over what is already there.
Bytes png_bytes()
{
    auto* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 3);
    auto* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, 0, 0, 2, 3);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 1, 128 / 255.0);
    cairo_rectangle(cr, 2, 0, 2, 3);
    cairo_fill(cr);
    cairo_destroy(cr);
    Bytes out;
    cairo_surface_write_to_png_stream(surface, append, &out);
    cairo_surface_destroy(surface);
    return out;
}

// Encodes a solid green (0, 200, 0) RGB picture at quality 95. jpeg_mem_dest has libjpeg allocate
// the output buffer, so the bytes are copied out and the buffer is freed with free.
Bytes jpeg_bytes(int width = 16, int height = 8)
{
    jpeg_compress_struct info {};
    jpeg_error_mgr error {};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(std::size_t(width) * 3);
    for (int x = 0; x < width; ++x) {
        row[std::size_t(x) * 3] = 0;
        row[std::size_t(x) * 3 + 1] = 200;
        row[std::size_t(x) * 3 + 2] = 0;
    }
    // The same prepared row is written for every scanline until the height is reached.
    while (info.next_scanline < info.image_height) {
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes out(reinterpret_cast<std::byte*>(buffer), reinterpret_cast<std::byte*>(buffer) + size);
    std::free(buffer);
    return out;
}

Bytes webp_bytes()
{
    auto rgba = sample_rgba();
    uint8_t* output = nullptr;
    // The return value is the encoded size. libwebp allocates output, which is released with
    // WebPFree after copying.
    auto size = WebPEncodeLosslessRGBA(rgba.data(), 4, 3, 16, &output);
    Bytes out(reinterpret_cast<std::byte*>(output), reinterpret_cast<std::byte*>(output) + size);
    WebPFree(output);
    return out;
}

// The fetch callback returns uint8_t while the helpers build std::byte, so this copies byte for
// byte.
std::vector<uint8_t> as_u8(Bytes const& bytes)
{
    std::vector<uint8_t> out(bytes.size());
    std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
}

// Reads the four bytes of pixel (x, y) through the image's stride as one native integer. The tests
// read alpha in the top byte and blue in the lowest.
uint32_t pixel(Image const& image, int x, int y)
{
    uint32_t value;
    std::memcpy(&value, image.data() + y * image.stride + x * 4, 4);
    return value;
}

}

TEST(ImageDecode, EachFormat)
{
    auto png = decode_image(png_bytes());
    ASSERT_TRUE(png) << png.error().message;
    EXPECT_EQ(png->width, 4);
    EXPECT_EQ(pixel(*png, 0, 0), 0xffff0000u);
    EXPECT_EQ(pixel(*png, 3, 2) >> 24, 128u); // premultiplied half-transparent blue
    // Blue 255 premultiplied by alpha 128 gives 255 * 128 / 255 = 128, with one allowed for
    // rounding.
    EXPECT_NEAR(double(pixel(*png, 3, 2) & 0xff), 128.0, 1.0);
    EXPECT_FALSE(png->opaque);

    auto webp = decode_image(webp_bytes());
    ASSERT_TRUE(webp) << webp.error().message;
    EXPECT_EQ(pixel(*webp, 0, 0), 0xffff0000u);
    EXPECT_EQ(pixel(*webp, 3, 2) >> 24, 128u);
    EXPECT_NEAR(double(pixel(*webp, 3, 2) & 0xff), 128.0, 1.0);

    auto jpeg = decode_image(jpeg_bytes());
    ASSERT_TRUE(jpeg) << jpeg.error().message;
    EXPECT_EQ(jpeg->width, 16);
    EXPECT_EQ(jpeg->height, 8);
    EXPECT_TRUE(jpeg->opaque);
    // Green sits in the second-lowest byte. JPEG is lossy, so 200 is checked within 4.
    auto green = (pixel(*jpeg, 5, 5) >> 8) & 0xff;
    EXPECT_NEAR(double(green), 200.0, 4.0);
}

TEST(ImageDecode, HostileInputs)
{
    auto jpeg = jpeg_bytes();
    Bytes truncated_jpeg(jpeg.begin(), jpeg.begin() + 40);
    auto png = png_bytes();
    Bytes truncated_png(png.begin(), png.begin() + 30);
    // A PNG header claiming 100000 x 100000 pixels.
    Bytes huge_png = png;
    // Writes big-endian, as PNG stores integers. Offsets 16 and 20 are the width and height in the
    // header chunk that follows the 8-byte signature and the chunk's length and type.
    auto put32 = [&](std::size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            huge_png[at + std::size_t(i)] = std::byte((value >> (24 - 8 * i)) & 0xff);
    };
    put32(16, 100000);
    put32(20, 100000);
    struct Case {
        char const* name;
        Bytes bytes;
    };
    std::vector<Case> cases = {
        { "empty", {} },
        { "text", Bytes { std::byte('h'), std::byte('i') } },
        { "gif", Bytes { std::byte('G'), std::byte('I'), std::byte('F'), std::byte('8'), std::byte('9'), std::byte('a') } },
        { "truncated jpeg", truncated_jpeg },
        { "truncated png", truncated_png },
        { "huge png", huge_png },
        { "webp header only", Bytes { std::byte('R'), std::byte('I'), std::byte('F'), std::byte('F'), std::byte(0), std::byte(0), std::byte(0), std::byte(0), std::byte('W'), std::byte('E'), std::byte('B'), std::byte('P') } },
    };
    // Every case must come back as an error rather than as a picture.
    for (auto const& c : cases)
        EXPECT_FALSE(decode_image(c.bytes)) << c.name;
}

TEST(ImageStore, LoadsRemembersFailuresAndNeverBlocks)
{
    // Counts every call to the fetch callback, so that cached failures can be shown to start no
    // new fetch.
    std::atomic<int> fetches { 0 };
    std::atomic<bool> release_slow { false };
    // The callback returns a real PNG, 100 bytes that decode as nothing, 100 MiB of zeros, a JPEG
    // that waits until release_slow is set, or nothing at all for any other address.
    auto store = std::make_unique<ImageStore>([&](std::string_view address) -> std::optional<std::vector<uint8_t>> {
        ++fetches;
        if (address == "png")
            return as_u8(png_bytes());
        if (address == "corrupt")
            return std::vector<uint8_t>(100, 0x42);
        if (address == "huge")
            return std::vector<uint8_t>(100u * 1024 * 1024, 0);
        if (address == "slow") {
            while (!release_slow)
                std::this_thread::sleep_for(1ms);
            return as_u8(jpeg_bytes());
        }
        return std::nullopt;
    });
    // The first get of an address starts a fetch and answers Loading without waiting for it.
    EXPECT_EQ(store->get("png").state, LoadState::Loading);
    EXPECT_EQ(store->get("slow").state, LoadState::Loading);
    store->get("corrupt");
    store->get("huge");
    store->get("missing");
    // A slow fetch keeps one worker busy until it is released; `get` still answers. Were `get` to
    // wait for that fetch it would never return on its own, so the bound only guards against a hang.
    auto asked = std::async(std::launch::async, [&] { return store->get("slow").state; });
    bool answered = asked.wait_for(settle) == std::future_status::ready;
    if (!answered)
        release_slow = true;
    EXPECT_TRUE(answered) << "get waited for a fetch in progress";
    EXPECT_EQ(asked.get(), LoadState::Loading);
    // slow still holds a worker, so the short wait times out with at least one fetch pending.
    EXPECT_FALSE(store->block_until_idle(100ms));
    EXPECT_GE(store->pending(), 1u);
    release_slow = true;
    // Released, slow finishes, and every fetch must settle within the bound.
    ASSERT_TRUE(store->block_until_idle(settle));
    EXPECT_EQ(store->pending(), 0u);

    auto png = store->get("png");
    EXPECT_EQ(png.state, LoadState::Loaded);
    ASSERT_TRUE(png.image);
    EXPECT_EQ(png.image->width, 4);
    EXPECT_EQ(store->get("slow").state, LoadState::Loaded);
    // The empty address reads Failed on its very first get.
    for (auto const* bad : { "corrupt", "huge", "missing", "" })
        EXPECT_EQ(store->get(bad).state, LoadState::Failed) << bad;
    // The count taken here shows that asking again for failed addresses starts no fetch.
    int before = fetches;
    store->get("corrupt");
    store->get("missing");
    EXPECT_TRUE(store->block_until_idle(settle));
    EXPECT_EQ(fetches, before); // failures are not fetched again
}

// Picture addresses a service computed to share one hash under std::hash<std::string_view>, far
// past any real count: each is fetched once, its failure remembered, at the cost of ordinary
// addresses. Filed in one bucket, asking for them alone visits twenty billion entries, past the
// test's time-out.
TEST(ImageStore, AddressesSharingTheStandardHash)
{
    auto const addresses = vexa::testing::colliding_keys(200'000, "https://yt3.ggpht.com/a/");
    std::atomic<int> fetches { 0 };
    ImageStore store([&](std::string_view) -> std::optional<std::vector<uint8_t>> {
        ++fetches;
        return std::nullopt;
    });
    for (auto const& address : addresses)
        store.get(address);
    ASSERT_TRUE(store.block_until_idle(settle));
    // Each of the 200000 addresses is fetched exactly once.
    EXPECT_EQ(fetches, 200'000);
    // Every 1001st address is asked again; it must read Failed, and the unchanged count shows none
    // was fetched twice.
    for (std::size_t i = 0; i < addresses.size(); i += 1'001)
        EXPECT_EQ(store.get(addresses[i]).state, LoadState::Failed) << addresses[i];
    EXPECT_TRUE(store.block_until_idle(settle));
    EXPECT_EQ(fetches, 200'000);
}

TEST(ImageStore, EvictsTheLeastRecentlyUsedUnderTheBudget)
{
    ImageStoreOptions options;
    // One worker, with a wait after each get, fixes the order in which a and b enter the cache.
    options.workers = 1;
    // Each 16x8 picture takes 16 * 8 * 4 = 512 bytes, so 1034 holds two but not three.
    options.memory_budget = 2 * 16 * 8 * 4 + 10; // room for two 16x8 pictures
    ImageStore store([](std::string_view) -> std::optional<std::vector<uint8_t>> { return as_u8(jpeg_bytes()); }, options);
    for (auto const* address : { "a", "b" }) {
        store.get(address);
        ASSERT_TRUE(store.block_until_idle(settle));
    }
    // Touching a leaves b as the least recently used, so loading c evicts b.
    store.get("a"); // a is now the most recent
    store.get("c");
    ASSERT_TRUE(store.block_until_idle(settle));
    EXPECT_EQ(store.cached_count(), 2u);
    EXPECT_LE(store.cached_bytes(), options.memory_budget);
    EXPECT_EQ(store.get("a").state, LoadState::Loaded);
    EXPECT_EQ(store.get("c").state, LoadState::Loaded);
    // The evicted b starts a new fetch, and the final wait lets that fetch finish before the store
    // is destroyed.
    EXPECT_EQ(store.get("b").state, LoadState::Loading); // evicted: fetched again
    ASSERT_TRUE(store.block_until_idle(settle));
}
