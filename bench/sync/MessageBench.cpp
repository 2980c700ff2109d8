// Reading what a device sends and what the peer store holds, at their bounds and made of the
// smallest objects, the shape that costs a reader the most per byte:
//  - a history message at the 8 MiB message bound: `[{},{},…]` (2.8 million items), and the
//    same bound filled with ordinary items; target under 100 ms;
//  - the history of `{}` at the bound with its last byte broken, which is refused at its end and
//    should cost what a read of the whole does;
//  - a history of one item whose unknown keys fill the message bound: ordinary keys, and keys
//    computed to share one hash under std::hash<std::string_view>; both under 1 s, and the crafted
//    ones near the ordinary figure;
//  - a peer store at its 1 MiB file bound: 64 records and an unknown key padded with `{}`;
//    target under 20 ms;
//  - the merge of pulled addresses at the bound of one pull (100,000), as a pull and then the
//    worker's pass merge them: ordinary addresses, and addresses computed to share one hash
//    under std::hash<std::string_view>; the crafted ones under 1 s, near the ordinary figure.
// The argument is the size in bytes (for the merges, the count of addresses), so smaller sizes can
// be compared with slower readers.

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "src/sync/PayloadMerger.h"
#include "src/sync/PeerStore.h"
#include "src/sync/SyncMessages.h"
#include "src/sync/SyncProvider.h"
#include "tests/CollidingKeys.h"

using namespace vexa::sync;

namespace {

constexpr std::size_t message_bound = 8 * 1024 * 1024;
constexpr std::size_t peer_store_bound = 1024 * 1024;

// "[" + items + "]" at most `size` bytes, each item `item`.
std::string array_of(std::string_view item, std::size_t size)
{
    std::string text = "[";
    text.reserve(size);
    while (text.size() + item.size() + 2 <= size) {
        if (text.size() > 1)
            text += ',';
        text += item;
    }
    text += ']';
    return text;
}

std::span<uint8_t const> bytes_of(std::string const& text)
{
    return { reinterpret_cast<uint8_t const*>(text.data()), text.size() };
}

void read_history(benchmark::State& state, std::string_view item)
{
    auto const text = array_of(item, static_cast<std::size_t>(state.range(0)));
    std::size_t addresses = 0;
    for (auto _ : state) {
        auto history = parse_history(bytes_of(text));
        if (!history) {
            state.SkipWithError("the history did not parse");
            return;
        }
        addresses = history->size();
        benchmark::DoNotOptimize(history);
    }
    state.counters["addresses"] = static_cast<double>(addresses);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void HistoryOfEmptyItems(benchmark::State& state)
{
    read_history(state, "{}");
}

void HistoryOfOrdinaryItems(benchmark::State& state)
{
    read_history(state, R"({"video":{"url":"https://www.youtube.com/watch?v=dQw4w9WgXcQ","name":"A video"},"position":12})");
}

void HistoryBrokenAtItsEnd(benchmark::State& state)
{
    auto text = array_of("{}", static_cast<std::size_t>(state.range(0)));
    text.back() = 'x';
    for (auto _ : state) {
        auto history = parse_history(bytes_of(text));
        if (history) {
            state.SkipWithError("the history parsed");
            return;
        }
        benchmark::DoNotOptimize(history);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// `[{"video":{"url":…},"<key>":0,…}]` at most `size` bytes, the keys taken in order; the count
// of keys that fit goes to `used`.
std::string item_of_keys(std::vector<std::string> const& keys, std::size_t size, std::size_t& used)
{
    std::string text = R"([{"video":{"url":"https://www.youtube.com/watch?v=dQw4w9WgXcQ"})";
    text.reserve(size);
    used = 0;
    for (auto const& key : keys) {
        if (text.size() + key.size() + 6 + 2 > size)
            break;
        text += ",\"";
        text += key;
        text += "\":0";
        ++used;
    }
    return text + "}]";
}

void read_item_of_keys(benchmark::State& state, std::vector<std::string> const& keys)
{
    std::size_t used = 0;
    auto const text = item_of_keys(keys, static_cast<std::size_t>(state.range(0)), used);
    for (auto _ : state) {
        auto history = parse_history(bytes_of(text));
        if (!history || history->size() != 1) {
            state.SkipWithError("the history did not parse");
            return;
        }
        benchmark::DoNotOptimize(history);
    }
    state.counters["keys"] = static_cast<double>(used);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Enough 32-byte keys to fill `size`.
std::size_t keys_to_fill(benchmark::State const& state)
{
    return static_cast<std::size_t>(state.range(0)) / 37 + 1;
}

void HistoryItemOfOrdinaryKeys(benchmark::State& state)
{
    std::vector<std::string> keys;
    for (std::size_t i = 0, count = keys_to_fill(state); i < count; ++i)
        keys.push_back(fmt::format("position-{:023}", i));
    read_item_of_keys(state, keys);
}

void HistoryItemOfCraftedKeys(benchmark::State& state)
{
    read_item_of_keys(state, vexa::testing::colliding_keys(keys_to_fill(state)));
}

void PeerStoreOfSmallObjects(benchmark::State& state)
{
    std::string text = R"({"version":1,"peers":[)";
    for (int i = 0; i < 64; ++i) {
        if (i > 0)
            text += ',';
        text += fmt::format(R"({{"id":"KEY{0}","name":"Grayjay KEY{0}","descriptor":{{"public_key":"KEY{0}","addresses":["192.0.2.{0}"],"port":12315}},)"
                            R"("approved_at":1700000000,"pending_approval":false,"revoked_at":null,"last_sync_at":null,"last_error":null}})",
            i);
    }
    text += R"(],"padding":)";
    auto const size = static_cast<std::size_t>(state.range(0));
    text += array_of("{}", size > text.size() + 1 ? size - text.size() - 1 : 2);
    text += '}';
    for (auto _ : state) {
        auto records = PeerStore::parse(text);
        if (!records || records->size() != 64) {
            state.SkipWithError("the peer store did not parse");
            return;
        }
        benchmark::DoNotOptimize(records);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Watch addresses of one length either way: the video site's prefix, then 32 characters.
constexpr std::string_view watch_prefix = "https://www.youtube.com/watch?v=";

void merge_addresses(benchmark::State& state, std::vector<std::string> const& addresses)
{
    for (auto _ : state) {
        PayloadMerger merger({ max_pulled_addresses, max_pulled_text });
        if (!merger.add_history(addresses) || merger.merged().history.size() != addresses.size()) {
            state.SkipWithError("the merge dropped addresses");
            return;
        }
        benchmark::DoNotOptimize(merger);
    }
    state.counters["addresses"] = static_cast<double>(addresses.size());
}

void MergeOfOrdinaryAddresses(benchmark::State& state)
{
    std::vector<std::string> addresses;
    for (int64_t i = 0; i < state.range(0); ++i)
        addresses.push_back(fmt::format("{}{:032}", watch_prefix, i));
    merge_addresses(state, addresses);
}

void MergeOfCraftedAddresses(benchmark::State& state)
{
    merge_addresses(state, vexa::testing::colliding_keys(static_cast<std::size_t>(state.range(0)), watch_prefix));
}

}

BENCHMARK(HistoryOfEmptyItems)->Arg(64 * 1024)->Arg(1024 * 1024)->Arg(message_bound)->Unit(benchmark::kMillisecond);
BENCHMARK(HistoryBrokenAtItsEnd)->Arg(message_bound)->Unit(benchmark::kMillisecond);
BENCHMARK(HistoryOfOrdinaryItems)->Arg(message_bound)->Unit(benchmark::kMillisecond);
BENCHMARK(HistoryItemOfOrdinaryKeys)->Arg(1024 * 1024)->Arg(message_bound)->Unit(benchmark::kMillisecond);
BENCHMARK(HistoryItemOfCraftedKeys)->Arg(64 * 1024)->Arg(1024 * 1024)->Arg(message_bound)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerStoreOfSmallObjects)->Arg(64 * 1024)->Arg(peer_store_bound)->Unit(benchmark::kMillisecond);
BENCHMARK(MergeOfOrdinaryAddresses)->Arg(max_pulled_addresses)->Unit(benchmark::kMillisecond);
BENCHMARK(MergeOfCraftedAddresses)->Arg(10'000)->Arg(max_pulled_addresses)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
