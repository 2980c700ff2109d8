#include "automerge/storage/columns/Encoders.h"

#include <bit>
#include <cstring>

namespace automerge::storage {

void ValueEncoder::append_raw(uint8_t type_code, std::span<const uint8_t> bytes)
{
    m_meta.append(static_cast<uint64_t>(bytes.size()) << 4 | type_code);
    m_raw.insert(m_raw.end(), bytes.begin(), bytes.end());
}

void ValueEncoder::append(ScalarValue const& value)
{
    uint8_t scratch[10];
    auto raw = raw_value(value, scratch);
    append_raw(raw.type, raw.bytes);
}

}
