/*
 * Typed readers over json::Reader. Each one peeks the type, skips a value of the wrong type and
 * refuses it, and otherwise consumes the value. read_record matches object keys, or array
 * positions, to the field table and keeps presence in a bitmask. It keeps only the error of the
 * lowest-indexed failing field, and reports that error or a missing required field in field order
 * once the whole value is consumed. read_values drives arrays and maps so that, after one element
 * fails, the rest are still skipped. A failure of the reader itself is always returned at once,
 * never deferred.
 */
#include "src/sync/JsonRecord.h"

#include <optional>

#include <fmt/format.h>

namespace vexa::sync::json {

namespace {

// Reads the values of the container just begun, each with `read_value`, until one fails; the
// ones after it are skipped. `next` moves to the next value, false once the container has
// closed. Fails with that first error, or at once when the text does not parse.
template<typename Next>
kaso::ErrorOr<void> read_values(Reader& reader, Next next, Callback<kaso::ErrorOr<void>()> read_value)
{
    // Once this holds an error, later values are skipped rather than read, so this is the only
    // error that survives.
    std::optional<kaso::Error> first;
    while (TRY(next())) {
        if (first) {
            // Skipping still consumes each remaining value, so the reader ends past the closing
            // bracket even when an error is already recorded.
            TRY(reader.skip());
            continue;
        }
        auto read = read_value();
        // After a parse failure the reader cannot go on, so its result is returned at once instead
        // of being kept like a value error.
        if (reader.failed())
            return read;
        if (!read)
            first = std::move(read.error());
    }
    if (first)
        return std::unexpected(std::move(*first));
    return {};
}

}

std::unexpected<kaso::Error> refuse_type(Reader& reader, Type found, std::string_view expected, std::string_view what)
{
    // The wrong value is skipped first so that exactly one value is consumed; if the skip itself
    // fails, the text does not parse and that error wins over the type error.
    if (auto skipped = reader.skip(); !skipped)
        return std::unexpected(skipped.error());
    return kaso::make_error(fmt::format("invalid type: {}, expected {} for `{}`", type_name(found), expected, what));
}

kaso::ErrorOr<void> read_record(Reader& reader, std::span<Field const> fields, Callback<kaso::ErrorOr<void>(std::size_t)> read_field)
{
    // Presence is kept in a 32-bit mask, and only the first max_record_fields entries are ever
    // matched; a key naming a later entry is skipped like an unknown one.
    auto const count = std::min(fields.size(), max_record_fields);
    uint32_t present = 0; // a bit for each field
    // The error of the earliest field that failed, the only one that can be reported.
    std::optional<kaso::Error> error;
    // Starting at count means no error yet: any failing index is lower, so the first error
    // replaces it.
    std::size_t error_field = count;

    auto read_present = [&](std::size_t index) -> kaso::ErrorOr<void> {
        // A null is consumed but its bit stays clear, so a required field given as null is later
        // reported as missing.
        if (TRY(reader.peek()) == Type::Null)
            return reader.read_null();
        present |= 1u << index;
        auto read = read_field(index);
        if (reader.failed())
            return read;
        // Keys come in any order, so a later key can belong to an earlier field. If field 3 fails
        // and then field 1 fails, error_field drops from 3 to 1 and field 1's error replaces the
        // other.
        if (!read && index < error_field) {
            error = std::move(read.error());
            error_field = index;
        }
        return {};
    };

    auto const type = TRY(reader.peek());
    if (type == Type::Object) {
        TRY(reader.begin_object());
        while (auto key = TRY(reader.next_key())) {
            std::size_t index = 0;
            // A linear search by name over at most max_record_fields entries; the first entry with
            // that name wins.
            while (index < count && fields[index].name != *key)
                ++index;
            if (index < count)
                TRY(read_present(index));
            else
                TRY(reader.skip());
        }
    } else if (type == Type::Array) {
        TRY(reader.begin_array());
        std::size_t length = 0;
        while (TRY(reader.next_element())) {
            // Elements past count are still skipped so the whole array is consumed before the
            // length error. With count 4 and five elements, the fifth is skipped and the result is
            // "invalid length 5, expected 4 elements".
            if (length < count)
                TRY(read_present(length));
            else
                TRY(reader.skip());
            ++length;
        }
        if (length > count)
            return kaso::make_error(fmt::format("invalid length {}, expected {} elements", length, count));
    } else {
        TRY(reader.skip());
        return kaso::make_error(fmt::format("invalid type: {}, expected a record", type_name(type)));
    }

    // Walking the fields in order makes the report follow field order. A field error at index 2
    // beats a missing required field at index 3, while a missing required field at index 1 beats
    // it.
    for (std::size_t i = 0; i < count; ++i) {
        if (i == error_field)
            return std::unexpected(std::move(*error));
        if (fields[i].presence == Presence::Required && !(present & 1u << i))
            return kaso::make_error(fmt::format("missing field `{}`", fields[i].name));
    }
    return {};
}

kaso::ErrorOr<void> read_elements(Reader& reader, Callback<kaso::ErrorOr<void>()> read_element)
{
    TRY(reader.begin_array());
    // The array's own next_element is the step; read_values supplies the skip-after-failure rule.
    return read_values(reader, [&] { return reader.next_element(); }, read_element);
}

kaso::ErrorOr<std::string> read_string(Reader& reader, std::string_view what)
{
    auto const type = TRY(reader.peek());
    if (type != Type::String)
        return refuse_type(reader, type, "a string", what);
    return reader.read_string();
}

kaso::ErrorOr<int64_t> read_integer(Reader& reader, std::string_view what, int64_t minimum, int64_t maximum)
{
    auto const type = TRY(reader.peek());
    if (type != Type::Number)
        return refuse_type(reader, type, "an integer", what);
    auto const number = TRY(reader.read_number());
    switch (number.kind) {
    case Number::Kind::Unsigned:
        // An unsigned number has no minus sign, so only the maximum is compared. With maximum
        // INT32_MAX, 2147483648 is refused.
        if (number.unsigned_value > static_cast<uint64_t>(maximum))
            return kaso::make_error(fmt::format("invalid value: integer `{}` out of range for `{}`", number.unsigned_value, what));
        return static_cast<int64_t>(number.unsigned_value);
    case Number::Kind::Signed:
        if (number.signed_value < minimum || number.signed_value > maximum)
            return kaso::make_error(fmt::format("invalid value: integer `{}` out of range for `{}`", number.signed_value, what));
        return number.signed_value;
    // A float, which includes an integer too large for 64 bits, has already been consumed and is
    // refused as the wrong type below.
    case Number::Kind::Float:
        break;
    }
    return kaso::make_error(fmt::format("invalid type: number, expected an integer for `{}`", what));
}

kaso::ErrorOr<uint64_t> read_unsigned(Reader& reader, std::string_view what)
{
    auto const type = TRY(reader.peek());
    if (type != Type::Number)
        return refuse_type(reader, type, "an unsigned integer", what);
    auto const number = TRY(reader.read_number());
    // Negative integers, "-0" and floats are all consumed and then refused.
    if (number.kind != Number::Kind::Unsigned)
        return kaso::make_error(fmt::format("invalid type: number, expected an unsigned integer for `{}`", what));
    return number.unsigned_value;
}

kaso::ErrorOr<bool> read_boolean(Reader& reader, std::string_view what)
{
    auto const type = TRY(reader.peek());
    if (type != Type::Boolean)
        return refuse_type(reader, type, "a boolean", what);
    return reader.read_boolean();
}

kaso::ErrorOr<std::vector<std::string>> read_string_array(Reader& reader, std::string_view what)
{
    auto const type = TRY(reader.peek());
    // The type is checked here because read_elements assumes an array the caller has already
    // peeked.
    if (type != Type::Array)
        return refuse_type(reader, type, "an array", what);
    std::vector<std::string> strings;
    TRY(read_elements(reader, [&]() -> kaso::ErrorOr<void> {
        // The first element that is not a string gives the error; read_elements skips the elements
        // after it.
        strings.push_back(TRY(read_string(reader, what)));
        return {};
    }));
    return strings;
}

kaso::ErrorOr<void> check_map(Reader& reader, std::string_view what, MapValues values)
{
    if (TRY(reader.peek()) != Type::Object) {
        // The value is skipped before the error so that exactly one value is consumed.
        TRY(reader.skip());
        return kaso::make_error(fmt::format("invalid type for `{}`", what));
    }
    TRY(reader.begin_object());
    // Only whether a key came matters: it signals another member, and the key text itself is
    // unused.
    auto next_member = [&]() -> kaso::ErrorOr<bool> { return TRY(reader.next_key()).has_value(); };
    return read_values(reader, next_member, [&]() -> kaso::ErrorOr<void> {
        if (values == MapValues::Integers)
            TRY(read_integer(reader, what, INT64_MIN, INT64_MAX));
        else
            TRY(read_string(reader, what));
        return {};
    });
}

}
