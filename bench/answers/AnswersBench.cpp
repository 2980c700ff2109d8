/*
 * Benchmarks for applying worker messages to a large model and for reading a yt-dlp listing near
 * the output bound, with every heap allocation counted through replaced global operator new and
 * delete. Each allocation adds its usable size to g_heap_bytes and raises g_heap_peak, and each
 * delete subtracts the same size. PeakAdded resets the heap peak and the kernel's resident
 * high-water mark when it is built, so it must be constructed just before the measured step and
 * read just after it.
 */
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

#include <malloc.h>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "src/app/ApplyWorkerMessage.h"
#include "src/backend/JsonInput.h"
#include "src/backend/YtDlpJson.h"
#include "src/backend/YtDlpListing.h"

// Every allocation of this program is counted, so that a benchmark can tell the most memory its
// step held at once beyond what was held when it began.
namespace {
std::atomic<size_t> g_heap_bytes { 0 };
std::atomic<size_t> g_heap_peak { 0 };

void count_allocation(void* pointer)
{
    if (!pointer)
        return;
    // fetch_add returns the old total, so the size is added again to get the new one; the usable
    // size is used so that delete can subtract exactly what was added here.
    auto now = g_heap_bytes.fetch_add(malloc_usable_size(pointer)) + malloc_usable_size(pointer);
    auto peak = g_heap_peak.load();
    // On failure compare_exchange_weak reloads `peak`, so the loop ends once this total is stored
    // or another thread has stored a higher one.
    while (now > peak && !g_heap_peak.compare_exchange_weak(peak, now)) { }
}
}

void* operator new(size_t size)
{
    // malloc(0) may return null, and operator new must return a distinct non-null pointer, so at
    // least one byte is asked for.
    void* pointer = std::malloc(size ? size : 1);
    if (!pointer)
        throw std::bad_alloc();
    count_allocation(pointer);
    return pointer;
}
void* operator new(size_t size, std::nothrow_t const&) noexcept
{
    void* pointer = std::malloc(size ? size : 1);
    // Null is passed on unchanged and count_allocation skips it, as the nothrow form requires.
    count_allocation(pointer);
    return pointer;
}
// The array forms go through the scalar ones, so each allocation is counted once.
void* operator new[](size_t size) { return operator new(size); }
void* operator new[](size_t size, std::nothrow_t const& tag) noexcept { return operator new(size, tag); }
void operator delete(void* pointer) noexcept
{
    if (!pointer)
        return;
    // Every pointer freed here came from malloc in the replaced new, so subtracting its usable
    // size returns the total to what it was before the allocation.
    g_heap_bytes.fetch_sub(malloc_usable_size(pointer));
    std::free(pointer);
}
// The size given to sized delete is ignored; the counted size comes from malloc_usable_size as on
// allocation.
void operator delete(void* pointer, size_t) noexcept { operator delete(pointer); }
void operator delete[](void* pointer) noexcept { operator delete(pointer); }
void operator delete[](void* pointer, size_t) noexcept { operator delete(pointer); }
void operator delete(void* pointer, std::nothrow_t const&) noexcept { operator delete(pointer); }
void operator delete[](void* pointer, std::nothrow_t const&) noexcept { operator delete(pointer); }

namespace {

using namespace vexa;

// The resident high-water mark of the process, in bytes, after it was last reset.
size_t resident_peak()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // A line such as "VmHWM:    2048 kB" leaves "    2048 kB" after substr(6); stoull skips
        // the spaces and stops at " kB", giving 2048 * 1024 bytes.
        if (line.starts_with("VmHWM:"))
            return std::stoull(line.substr(6)) * 1024;
    }
    // Without a VmHWM line (no procfs) the peak reads as 0.
    return 0;
}

// On Linux, writing "5" to clear_refs resets the peak resident size to the current resident size.
void reset_resident_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Tracks the most heap and resident memory one step adds beyond what was held before it.
struct PeakAdded {
    // Members initialize in declaration order: the heap baseline is read first, then the resident
    // peak is reset and read as its baseline.
    size_t heap_before { g_heap_bytes.load() };
    size_t resident_before { (reset_resident_peak(), resident_peak()) };
    // Starting the peak at the baseline makes heap_mb report only what the step adds above it.
    PeakAdded() { g_heap_peak = heap_before; }
    double heap_mb() const { return static_cast<double>(g_heap_peak.load() - heap_before) / (1 << 20); }
    double resident_mb() const { return static_cast<double>(resident_peak() - resident_before) / (1 << 20); }
};

Video catalogue_video(size_t index, size_t channels)
{
    Video video;
    // Zero-padded ids make index 9000 give "m0000009000", the video the segments benchmark looks
    // up.
    video.id = fmt::format("m{:010}", index);
    video.title = fmt::format("A catalogue video of ordinary length {}", index);
    auto channel = index % channels;
    // The same formula as large_model's channel ids, so a channel index below the model's count
    // names a known creator.
    video.channel_id = fmt::format("UC{:022}", channel);
    video.channel_name = fmt::format("Creator {}", channel);
    video.seed = video.id;
    video.thumbnail_url = "https://i.example/vi/" + video.id + "/hqdefault.jpg";
    video.category = "Search";
    return video;
}

// A model of `videos` videos by `channels` creators, half of whom have avatars.
VexaModel large_model(size_t videos, size_t channels)
{
    auto model = VexaModel::empty();
    for (size_t index = 0; index < channels; ++index) {
        Channel channel;
        channel.id = fmt::format("UC{:022}", index);
        channel.name = fmt::format("Creator {}", index);
        channel.handle = channel.id;
        channel.seed = channel.id;
        if (index % 2 == 0)
            channel.avatar_url = "https://yt3.example/" + channel.id;
        model.channels.push_back(std::move(channel));
    }
    for (size_t index = 0; index < videos; ++index)
        model.videos.push_back(catalogue_video(index, channels));
    return model;
}

// A search answer of 200 videos: half already known, half new, by known and new creators, each
// with an avatar, and a few creators and playlists.
worker_message::SearchResults search_answer()
{
    worker_message::SearchResults answer;
    answer.query = "cats";
    for (size_t index = 0; index < 200; ++index) {
        // Even indices name model videos (at most 198 * 37 = 7326 < 10000); odd ones name new
        // videos from 100000 up. With 2500 channels an index can pass the model's 2000: index 60
        // gives video 2220 with channel 2220, a new creator.
        auto video = catalogue_video(index % 2 == 0 ? index * 37 : 100'000 + index, index % 3 == 0 ? 2'500 : 2'000);
        video.channel_avatar_url = "https://yt3.example/" + video.channel_id;
        answer.videos.push_back(std::move(video));
    }
    for (size_t index = 0; index < 5; ++index) {
        Channel channel;
        // The ids 0, 401, 802, 1203 and 1604 all lie below 2000, so these creators are already in
        // the model.
        channel.id = fmt::format("UC{:022}", index * 401);
        channel.name = fmt::format("Creator {}", index * 401);
        channel.avatar_url = "https://yt3.example/c" + std::to_string(index);
        channel.subscribers = 1000;
        answer.channels.push_back(std::move(channel));
        Playlist playlist;
        playlist.id = "PL" + std::to_string(index);
        playlist.channel_id = channel.id;
        answer.playlists.push_back(std::move(playlist));
    }
    return answer;
}

void apply_search_answer_to_large_model(benchmark::State& state)
{
    auto const model = large_model(10'000, 2'000);
    auto const answer = search_answer();
    for (auto _ : state) {
        // Copying the model and building the batch are untimed, so only apply_worker_messages is
        // measured.
        state.PauseTiming();
        auto applied_to = model;
        std::vector<WorkerMessage> batch { answer };
        WorkerApplyState apply_state;
        state.ResumeTiming();
        benchmark::DoNotOptimize(apply_worker_messages(applied_to, std::move(batch), apply_state, true));
        state.PauseTiming();
        { auto released = std::move(applied_to); }
        state.ResumeTiming();
    }
}
BENCHMARK(apply_search_answer_to_large_model)->Unit(benchmark::kMillisecond);

// One small answer (a video's segments) to a large model: a batch of enrichment looks one video
// up and files no creator.
void apply_segments_to_large_model(benchmark::State& state)
{
    // One model and one apply state serve every iteration, so each pass applies the same message
    // to the state the last pass left.
    auto model = large_model(10'000, 2'000);
    WorkerApplyState apply_state;
    for (auto _ : state) {
        std::vector<WorkerMessage> batch { worker_message::Segments { "m0000009000", {} } };
        benchmark::DoNotOptimize(apply_worker_messages(model, std::move(batch), apply_state, true));
    }
}
BENCHMARK(apply_segments_to_large_model)->Unit(benchmark::kMicrosecond);

// An output at yt-dlp's 8 MiB limit listing minimal entries, as the stand-in's long listing.
std::string listing_at_output_bound()
{
    std::string text = R"({"id": "listing", "entries": [)";
    for (size_t index = 0;; ++index) {
        auto entry = fmt::format(R"({}{{"id": "v{:07}", "title": "t{}"}})", index ? ", " : "", index, index);
        // The 3 bytes kept back are the closing "]}\n", so the finished text never exceeds 8 MiB.
        if (text.size() + entry.size() + 3 > 8 * 1024 * 1024)
            break;
        text += entry;
    }
    return text + "]}\n";
}

void ytdlp_listing_at_output_bound(benchmark::State& state)
{
    auto const output = listing_at_output_bound();
    double heap_mb = 0;
    double resident_mb = 0;
    size_t videos = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto text = output;
        auto model = VexaModel::empty();
        WorkerApplyState apply_state;
        // Built while timing is paused and after the text copy and empty model exist, so those are
        // part of the baseline.
        PeakAdded peak;
        state.ResumeTiming();
        auto listing = ytdlp::read_listing(text);
        if (!listing) {
            state.SkipWithError(listing.error().message.c_str());
            break;
        }
        worker_message::SearchResults answer;
        answer.query = "x";
        answer.videos = ytdlp::entries(listing->document, "Search", "https://i.example");
        videos = answer.videos.size();
        std::vector<WorkerMessage> batch { std::move(answer) };
        benchmark::DoNotOptimize(apply_worker_messages(model, std::move(batch), apply_state, true));
        state.PauseTiming();
        // The peaks are read with timing paused, right after the step, and the largest over all
        // iterations is kept.
        heap_mb = std::max(heap_mb, peak.heap_mb());
        resident_mb = std::max(resident_mb, peak.resident_mb());
        state.ResumeTiming();
    }
    state.counters["output_MiB"] = static_cast<double>(output.size()) / (1 << 20);
    state.counters["videos"] = static_cast<double>(videos);
    state.counters["peak_heap_added_MB"] = heap_mb;
    state.counters["peak_resident_added_MB"] = resident_mb;
}
BENCHMARK(ytdlp_listing_at_output_bound)->Unit(benchmark::kMillisecond);

// The same output read whole, as listings were read before: the parse alone, for comparison.
void ytdlp_listing_read_whole(benchmark::State& state)
{
    auto const output = listing_at_output_bound();
    double heap_mb = 0;
    size_t videos = 0;
    for (auto _ : state) {
        PeakAdded peak;
        // The whole text is parsed at once under the same 8 MiB bound, with its peak taken from
        // just before the parse.
        auto document = json_input::parse(output, 8 * 1024 * 1024);
        if (!document) {
            state.SkipWithError(document.error().message.c_str());
            break;
        }
        auto listed = ytdlp::entries(*document, "Search", "https://i.example");
        videos = listed.size();
        benchmark::DoNotOptimize(listed);
        heap_mb = std::max(heap_mb, peak.heap_mb());
    }
    state.counters["videos"] = static_cast<double>(videos);
    state.counters["peak_heap_added_MB"] = heap_mb;
}
// Three iterations are fixed.
BENCHMARK(ytdlp_listing_read_whole)->Unit(benchmark::kMillisecond)->Iterations(3);

}

// Defines main, which runs every registered benchmark.
BENCHMARK_MAIN();
