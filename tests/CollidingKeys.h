#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vexa::testing {

// `count` distinct keys that all have one hash under std::hash<std::string_view> (the standard
// library's MurmurHash64A variant with its fixed seed), so a table indexed by that hash puts
// every one of them in the same bucket or probe run. Each is `prefix` (whose length must be a
// multiple of 8, as "https://www.youtube.com/watch?v=" is) followed by 32 bytes of printable
// ASCII without '"' or '\', which a JSON text carries as they are, with no escape to decode. The
// same count and prefix give the same keys.
std::vector<std::string> colliding_keys(std::size_t count, std::string_view prefix = {});

}
