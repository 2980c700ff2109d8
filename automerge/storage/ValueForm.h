#pragma once

#include "automerge/Error.h"
#include "automerge/ScalarValue.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace automerge::storage {

// Type codes of the value metadata column.
enum class ValueType : uint8_t {
    Null = 0,
    False = 1,
    True = 2,
    Uleb = 3,
    Sleb = 4,
    Float = 5,
    String = 6,
    Bytes = 7,
    Counter = 8,
    Timestamp = 9,
};

// A value as the value columns store it: its type code and its raw bytes (one LEB128 number,
// eight little-endian float bytes, UTF-8 text, or bytes).
struct RawValue {
    uint8_t type { 0 };
    std::span<const uint8_t> bytes;
};

// The stored form of a value. Numbers are written into `scratch`; strings and byte strings
// are borrowed from the value.
RawValue raw_value(ScalarValue const& value, uint8_t (&scratch)[10]);

// Whether `bytes` are one LEB128 number filling them, in its shortest form and within 64 bits:
// what almost every file holds. Anything else takes the full check.
inline bool is_shortest_leb(std::span<const uint8_t> bytes, bool signed_number)
{
    size_t size = bytes.size();
    if (size == 0 || size > 9)
        return false;
    for (size_t i = 0; i + 1 < size; ++i) {
        if (!(bytes[i] & 0x80))
            return false;
    }
    uint8_t last = bytes[size - 1];
    if (last & 0x80)
        return false;
    if (size == 1)
        return true;
    if (!signed_number)
        return last != 0;
    // A final 0x00 after a byte whose sign bit is clear (or 0x7f after one whose sign bit is
    // set) adds nothing.
    bool sign_before = bytes[size - 2] & 0x40;
    return !(last == 0x00 && !sign_before) && !(last == 0x7f && sign_before);
}

// Checks a stored value as read from a file: lengths that fit its type, a number that is one
// LEB128 filling its bytes, UTF-8 text. Numbers come back in their shortest form (rewritten into
// `scratch` when the file used a longer one), so that a value is stored one way only. Errors
// begin with `what`.
ErrorOr<RawValue> checked_raw_value(uint8_t type, std::span<const uint8_t> bytes, uint8_t (&scratch)[10], std::string_view what);

// The scalar a stored value holds; the value must have been checked.
ScalarValue scalar_of(RawValue value);

}
