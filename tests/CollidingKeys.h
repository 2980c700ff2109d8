#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vexa::testing {

// Printable ASCII without '"' or '\', which a JSON text carries as they are, with no escape to
// decode.
inline constexpr std::string_view json_alphabet = " !#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwxyz{|}~";
// The same without capitals and the blank: names that normalizing (trimming, lowering) leaves
// as they are.
inline constexpr std::string_view name_alphabet = "!#$%&'()*+,-./0123456789:;<=>?@[]^_`abcdefghijklmnopqrstuvwxyz{|}~";

// `count` distinct keys that all have one hash under std::hash<std::string_view> (the standard
// library's MurmurHash64A variant with its fixed seed), so a table indexed by that hash puts
// every one of them in the same bucket or probe run. Each is `prefix` (whose length must be a
// multiple of 8, as "https://www.youtube.com/watch?v=" is) followed by 32 bytes of `alphabet`.
// The same arguments give the same keys.
std::vector<std::string> colliding_keys(std::size_t count, std::string_view prefix = {}, std::string_view alphabet = json_alphabet);

}
