/*
 * Holds the encoders' out-of-line slow paths: growing a byte buffer and encoding a scalar's bytes
 * for the value columns.
 */
#include "automerge/storage/columns/Encoders.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace automerge::storage {

void ByteBuffer::grow(size_t count)
{
    // Doubles, but never below the bytes needed or 64: capacity 64, size 60 and count 10 give 128.
    size_t capacity = std::max({ m_capacity * 2, m_size + count, size_t(64) });
    auto data = std::make_unique_for_overwrite<uint8_t[]>(capacity);
    if (m_size > 0)
        std::memcpy(data.get(), m_data.get(), m_size);
    m_data = std::move(data);
    m_capacity = capacity;
}

void ValueEncoder::append_with_bytes(ScalarValue const& value)
{
    uint8_t scratch[10];
    auto raw = raw_value(value, scratch);
    append_raw(raw.type, raw.bytes);
}

}
