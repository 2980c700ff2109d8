#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vexa::sync::test {

// `count` distinct object keys that all have one hash under std::hash<std::string_view> (the
// standard library's MurmurHash64A variant with its fixed seed), so a table indexed by that hash
// puts every one of them in the same probe run. Each is 32 bytes of printable ASCII without '"'
// or '\', which a JSON text carries as they are, with no escape to decode. The same count gives
// the same keys.
std::vector<std::string> colliding_keys(std::size_t count);

}
