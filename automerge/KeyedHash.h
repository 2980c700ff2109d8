#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace automerge {

// The hash of every table whose keys come from outside the process: a file, a device, a
// service's answer. Such keys can be chosen to share a hash, and a table then files them all in
// one bucket or probe run, where each lookup visits every one before it. A hash that is public,
// or whose seed is, can be beaten offline (std::hash has a fixed seed, and MurmurHash-style
// mixing collides whatever its seed), so this is SipHash-2-4 (libsodium's crypto_shorthash)
// under a key drawn at random once per process, which no writer of the keys ever sees.
//
// It lives here, in the lowest library that has libsodium, because the document core files the
// actors and op ids of the files it loads with it too; everything above uses this one.
uint64_t keyed_hash(std::span<uint8_t const> bytes);
inline uint64_t keyed_hash(std::string_view text)
{
    return keyed_hash(std::span(reinterpret_cast<uint8_t const*>(text.data()), text.size()));
}
// Of two integers taken together, for keys made of numbers a file chose (an op id's counter and
// actor): std::hash of an integer is the integer itself.
uint64_t keyed_hash(uint64_t first, uint64_t second);

// The hasher of unordered containers keyed by text, transparent so that a view looks a string
// up (with std::equal_to<>). Not noexcept on purpose: the containers then keep each key's hash
// beside it, so a rehash or a lookup along a bucket never hashes a key again.
struct KeyedTextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return keyed_hash(text); }
};

template<typename Value>
using KeyedTextMap = std::unordered_map<std::string, Value, KeyedTextHash, std::equal_to<>>;
using KeyedTextSet = std::unordered_set<std::string, KeyedTextHash, std::equal_to<>>;

}
