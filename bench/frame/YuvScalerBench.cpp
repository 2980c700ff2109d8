// A decoded 1280 x 720 picture scaled and turned into xRGB at 924 x 520 (the Watch page's
// player), as the painter does for every picture of a playing video. "Hot" scales one picture
// over and over, so its planes stay in the caches; "cold" scales a different picture each time
// from a ring larger than the caches, as a player does with pictures a decoder thread just wrote.
// "After a pause" sleeps a picture's time (33 ms, untimed) before each scale, as the window
// thread does between pictures. On the virtual machines we measure on, that makes even the hot
// picture cost about what the player's window thread pays per picture, near three times a hot
// scale; a busy wait after the sleep does not bring the speed back, so it is the caches, not
// the clock.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "kaso/ui/YuvScaler.h"

using namespace kaso::ui;

namespace {

struct Planes {
    int width { 0 };
    int height { 0 };
    int y_stride { 0 };
    int chroma_stride { 0 };
    std::vector<uint8_t> y, u, v;

    Planes(int w, int h, uint32_t seed)
        : width(w)
        , height(h)
        , y_stride((w + 31) / 32 * 32)
        , chroma_stride(((w + 1) / 2 + 31) / 32 * 32)
    {
        std::mt19937 random(seed);
        y.resize(std::size_t(y_stride) * std::size_t(h));
        u.resize(std::size_t(chroma_stride) * std::size_t((h + 1) / 2));
        v.resize(u.size());
        for (auto* plane : { &y, &u, &v })
            for (auto& sample : *plane)
                sample = uint8_t(random());
    }

    YuvPicture picture() const { return { y.data(), u.data(), v.data(), y_stride, chroma_stride, chroma_stride, width, height }; }
};

struct Target {
    int width, height, stride;
    std::vector<uint32_t> pixels;

    Target(int w, int h)
        : width(w)
        , height(h)
        , stride(w * 4)
        , pixels(std::size_t(w) * std::size_t(h))
    {
    }

    XrgbPixels xrgb() { return { reinterpret_cast<uint8_t*>(pixels.data()), stride, width, height }; }
};

void scale(benchmark::State& state, int pictures_in_ring, Vectors vectors, std::chrono::milliseconds pause = {})
{
    std::vector<Planes> ring;
    for (int i = 0; i < pictures_in_ring; ++i)
        ring.emplace_back(1280, 720, uint32_t(i + 1));
    Target target(1280, 800);
    PixelRect placed { 178, 0, 178 + 924, 520 };
    std::size_t next = 0;
    for (auto _ : state) {
        scale_yuv_to_xrgb(ring[next].picture(), target.xrgb(), placed, placed, vectors);
        next = (next + 1) % ring.size();
        benchmark::ClobberMemory();
        if (pause.count() > 0) {
            state.PauseTiming();
            std::this_thread::sleep_for(pause);
            state.ResumeTiming();
        }
    }
}

void BM_Scale720pTo520Hot(benchmark::State& state) { scale(state, 1, Vectors::Best); }
void BM_Scale720pTo520Cold(benchmark::State& state) { scale(state, 32, Vectors::Best); }
void BM_Scale720pTo520Baseline(benchmark::State& state) { scale(state, 1, Vectors::Baseline); }
void BM_Scale720pTo520AfterPause(benchmark::State& state) { scale(state, 1, Vectors::Best, std::chrono::milliseconds(33)); }

}

BENCHMARK(BM_Scale720pTo520Hot)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Scale720pTo520Cold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Scale720pTo520Baseline)->Unit(benchmark::kMicrosecond);
// A hundred pictures: over three seconds of pauses.
BENCHMARK(BM_Scale720pTo520AfterPause)->Unit(benchmark::kMicrosecond)->Iterations(100);

BENCHMARK_MAIN();
