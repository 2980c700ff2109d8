/*
 * Holds the out-of-line parts of the decoders: counting values in a uLEB run-length column, and
 * reading values from a metadata column paired with a raw column. Each error is returned through
 * ErrorOr.
 */
#include "automerge/storage/columns/Decoders.h"

#include "automerge/storage/columns/Encoders.h"

namespace automerge::storage {

uint64_t count_values(std::span<const uint8_t> column, uint64_t limit)
{
    RleDecoder<uint64_t> counting(column, "counting");
    uint64_t count = 0;
    std::optional<uint64_t> ignored;
    // A null counts, since next() returns true for it; only an error or the column running out
    // stops the count before the limit.
    while (count < limit) {
        auto more = counting.next(ignored);
        if (!more || !*more)
            break;
        ++count;
    }
    return count;
}

ErrorOr<bool> ValueDecoder::next_raw(RawValue& out, uint8_t (&scratch)[10])
{
    std::optional<uint64_t> meta;
    if (!TRY(m_meta.next(meta)))
        return false;
    if (!meta)
        return make_error(ErrorCode::Corrupt, std::string(m_what) + ": null in non-nullable column");
    uint64_t length = *meta >> 4;
    auto type = static_cast<uint8_t>(*meta & 0xf);
    if (length > m_raw.remaining())
        return make_error(ErrorCode::Corrupt, std::string(m_what) + ": value length " + std::to_string(length) + " exceeds the raw column");
    auto bytes = TRY(m_raw.take(static_cast<size_t>(length), m_what));
    // checked_raw_value validates the bytes for their type; the result may borrow `bytes` or
    // `scratch`.
    out = TRY(checked_raw_value(type, bytes, scratch, m_what));
    return true;
}

ErrorOr<bool> ValueDecoder::next(ScalarValue& out)
{
    RawValue raw;
    // `raw` may borrow this scratch, so scalar_of converts it before the buffer goes out of scope.
    uint8_t scratch[10];
    if (!TRY(next_raw(raw, scratch)))
        return false;
    out = scalar_of(raw);
    return true;
}

}
