/*
 * Translates values between ScalarValue and their stored form, which is a type code plus raw
 * bytes. raw_value encodes a value for writing, checked_raw_value vets and normalizes what a file
 * holds, and scalar_of decodes a checked value. Numbers are LEB128, unsigned for Uleb and signed
 * for Sleb, Counter and Timestamp; floats are eight little-endian bytes, and text and byte strings
 * are borrowed. A returned RawValue may point into `scratch`, into the value or into the input,
 * and lives only as long as that storage does.
 */
#include "automerge/storage/ValueForm.h"

#include "automerge/storage/Reader.h"
#include "automerge/storage/columns/Encoders.h"

#include <bit>

namespace automerge::storage {

RawValue raw_value(ScalarValue const& value, uint8_t (&scratch)[10])
{
    auto code = [](ValueType type) { return static_cast<uint8_t>(type); };
    // put_uleb and put_sleb return the end of what they wrote, so the span runs from scratch to
    // there. Ten bytes hold the longest 64-bit LEB128.
    auto written = [&](ValueType type, uint8_t* end) { return RawValue { code(type), std::span<const uint8_t>(scratch, end) }; };
    switch (value.kind()) {
    case ScalarValue::Kind::Null:
        return { code(ValueType::Null), {} };
    case ScalarValue::Kind::Boolean:
        return { code(*value.as_bool() ? ValueType::True : ValueType::False), {} };
    case ScalarValue::Kind::Uint:
        return written(ValueType::Uleb, put_uleb(scratch, *value.as_uint()));
    case ScalarValue::Kind::Int:
        return written(ValueType::Sleb, put_sleb(scratch, *value.as_int()));
    case ScalarValue::Kind::F64: {
        uint64_t bits = std::bit_cast<uint64_t>(*value.as_f64());
        for (int i = 0; i < 8; ++i)
            scratch[i] = static_cast<uint8_t>(bits >> (8 * i));
        return written(ValueType::Float, scratch + 8);
    }
    case ScalarValue::Kind::Str: {
        auto const& text = *value.as_str();
        return { code(ValueType::String), std::span(reinterpret_cast<uint8_t const*>(text.data()), text.size()) };
    }
    case ScalarValue::Kind::Bytes:
        return { code(ValueType::Bytes), *value.as_bytes() };
    case ScalarValue::Kind::Counter:
        return written(ValueType::Counter, put_sleb(scratch, *value.as_counter()));
    case ScalarValue::Kind::Timestamp:
        return written(ValueType::Timestamp, put_sleb(scratch, *value.as_timestamp()));
    case ScalarValue::Kind::Unknown:
        // An unknown type keeps the code and bytes it was read with.
        return { *value.unknown_type_code(), *value.unknown_bytes() };
    }
    // Reached only for a kind outside the enumeration.
    return { code(ValueType::Null), {} };
}

namespace {

bool is_signed(ValueType type) { return type == ValueType::Sleb || type == ValueType::Counter || type == ValueType::Timestamp; }

}

ErrorOr<RawValue> checked_raw_value(uint8_t type, std::span<const uint8_t> bytes, uint8_t (&scratch)[10], std::string_view what)
{
    auto bad = [&](char const* why) { return make_error(ErrorCode::Corrupt, std::string(what) + ": " + why); };
    switch (static_cast<ValueType>(type)) {
    case ValueType::Null:
        if (!bytes.empty())
            return bad("null value with a length");
        break;
    case ValueType::False:
    case ValueType::True:
        if (!bytes.empty())
            return bad("boolean value with a length");
        break;
    case ValueType::Uleb:
    case ValueType::Sleb:
    case ValueType::Counter:
    case ValueType::Timestamp: {
        // Most stored numbers pass this test and keep their own bytes without being decoded.
        if (is_shortest_leb(bytes, is_signed(static_cast<ValueType>(type))))
            break;
        // Otherwise the number is decoded, with Reader refusing truncation and overflow and
        // putting `what` at the head of the error, then re-encoded. For example, Uleb 81 00 holds
        // 1 and re-encodes as the single byte 01; the lengths differ, so the scratch copy is
        // returned.
        Reader reader(bytes);
        uint8_t* end = nullptr;
        if (is_signed(static_cast<ValueType>(type)))
            end = put_sleb(scratch, TRY(reader.sleb(what)));
        else
            end = put_uleb(scratch, TRY(reader.uleb(what)));
        if (!reader.at_end())
            return bad("number value longer than its LEB128");
        // A re-encoding of the same length leaves the file's own bytes in place, as for a ten-byte
        // number, which the fast test never accepts.
        if (static_cast<size_t>(end - scratch) != bytes.size())
            return RawValue { type, std::span<const uint8_t>(scratch, end) };
        break;
    }
    case ValueType::Float:
        if (bytes.size() != 8)
            return bad("float value not 8 bytes long");
        break;
    case ValueType::String:
        if (!is_valid_utf8(bytes))
            return bad("string value is not valid UTF-8");
        break;
    // Bytes, and type codes outside the enumeration, are taken as they are.
    default:
        break;
    }
    return RawValue { type, bytes };
}

ScalarValue scalar_of(RawValue value)
{
    // Falls back to 0 if decoding fails. Signed numbers pass through uint64_t and back bit for
    // bit.
    auto number = [&]() -> uint64_t {
        Reader reader(value.bytes);
        if (is_signed(static_cast<ValueType>(value.type))) {
            auto number = reader.sleb("value");
            return number ? static_cast<uint64_t>(*number) : 0;
        }
        auto number = reader.uleb("value");
        return number ? *number : 0;
    };
    switch (static_cast<ValueType>(value.type)) {
    case ValueType::Null:
        return ScalarValue::null();
    case ValueType::False:
        return ScalarValue::boolean(false);
    case ValueType::True:
        return ScalarValue::boolean(true);
    case ValueType::Uleb:
        return ScalarValue::uinteger(number());
    case ValueType::Sleb:
        return ScalarValue::integer(static_cast<int64_t>(number()));
    case ValueType::Counter:
        return ScalarValue::counter(static_cast<int64_t>(number()));
    case ValueType::Timestamp:
        return ScalarValue::timestamp(static_cast<int64_t>(number()));
    case ValueType::Float: {
        uint64_t bits = 0;
        // Reads at most eight bytes, little-endian; any missing bytes count as zero.
        for (size_t i = 0; i < 8 && i < value.bytes.size(); ++i)
            bits |= static_cast<uint64_t>(value.bytes[i]) << (8 * i);
        return ScalarValue::f64(std::bit_cast<double>(bits));
    }
    case ValueType::String:
        // Copied as is, relying on the UTF-8 check in checked_raw_value.
        return ScalarValue::str(std::string(value.bytes.begin(), value.bytes.end()));
    case ValueType::Bytes:
        return ScalarValue::bytes(ScalarValue::Bytes(value.bytes.begin(), value.bytes.end()));
    default:
        return ScalarValue::unknown(value.type, ScalarValue::Bytes(value.bytes.begin(), value.bytes.end()));
    }
}

}
