#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "src/sync/JsonReader.h"

// Records of outside JSON read straight off a json::Reader: keys in any order, unknown keys
// skipped, a key given twice refused (by the reader), an explicit null taken as absent, and an
// array of the values in field order accepted in place of an object. The errors read like the
// JSON library's ("missing field `id`", "invalid type: number, expected a string for `name`").
//
// Every reader here consumes exactly one value, also when it fails; only a text that does not
// parse stops it short, and then the reader has failed. A record reports the first of its
// errors in field order, whatever order its keys came in.
namespace vexa::sync::json {

// A borrowed callable for the readers below: no allocation, and the callable must outlive the
// call it is passed to.
template<typename Signature>
class Callback;

template<typename Result, typename... Args>
class Callback<Result(Args...)> {
public:
    template<typename Function>
        requires(!std::is_same_v<std::remove_cvref_t<Function>, Callback>)
    Callback(Function&& function)
        : m_function(const_cast<void*>(static_cast<void const*>(&function)))
        , m_call([](void* target, Args... args) -> Result {
            return (*static_cast<std::remove_reference_t<Function>*>(target))(std::forward<Args>(args)...);
        })
    {
    }

    Result operator()(Args... args) const { return m_call(m_function, std::forward<Args>(args)...); }

private:
    void* m_function;
    Result (*m_call)(void*, Args...);
};

enum class Presence : uint8_t {
    Optional,
    Required,
};

struct Field {
    std::string_view name;
    Presence presence { Presence::Optional };
};

constexpr std::size_t max_record_fields = 16;

// Reads a record: `read_field(i)` is called with the reader at the value of each field present
// (not null), `fields[i]`, and must consume it. Fails with the first error of a field, or
// "missing field `…`" for a required one that is absent, in field order; before them with
// "invalid length {n}, expected {m} elements" for too long an array, or "invalid type: {type},
// expected a record".
kaso::ErrorOr<void> read_record(Reader& reader, std::span<Field const> fields, Callback<kaso::ErrorOr<void>(std::size_t)> read_field);

// Reads an array the caller has peeked: `read_element()` for each element until one fails; the
// ones after it are skipped. Fails with that first error.
kaso::ErrorOr<void> read_elements(Reader& reader, Callback<kaso::ErrorOr<void>()> read_element);

// Values, each named `what` in its errors.
kaso::ErrorOr<std::string> read_string(Reader& reader, std::string_view what);
// "invalid value: integer `{}` out of range for `{}`" outside [minimum, maximum]; an unsigned
// number is checked against the maximum only.
kaso::ErrorOr<int64_t> read_integer(Reader& reader, std::string_view what, int64_t minimum, int64_t maximum);
kaso::ErrorOr<uint64_t> read_unsigned(Reader& reader, std::string_view what);
kaso::ErrorOr<bool> read_boolean(Reader& reader, std::string_view what);
kaso::ErrorOr<std::vector<std::string>> read_string_array(Reader& reader, std::string_view what);

// An object whose values are all of one kind, read only to check them: anything but an object
// is "invalid type for `{what}`".
enum class MapValues {
    Strings,
    Integers,
};
kaso::ErrorOr<void> check_map(Reader& reader, std::string_view what, MapValues values);

// The error for a value of the wrong type, once it has been skipped.
std::unexpected<kaso::Error> refuse_type(Reader& reader, Type found, std::string_view expected, std::string_view what);

// Reads a whole text with `read`, which reads its top value, and checks that nothing follows it.
template<typename T, typename Read>
kaso::ErrorOr<T> read_whole(Reader& reader, Read&& read)
{
    kaso::ErrorOr<T> value = read(reader);
    if (!reader.failed())
        (void)reader.finish();
    return value;
}

// Reads a whole text with `read`, which reads its top value. A text that does not parse fails
// with the reader's failure, whatever `read` made of it; otherwise the result is `read`'s.
template<typename T, typename Read>
kaso::ErrorOr<T> read_document(std::string_view text, Read&& read)
{
    Reader reader(text);
    auto value = read_whole<T>(reader, std::forward<Read>(read));
    if (reader.failed())
        return std::unexpected(reader.failure());
    return value;
}

// The same for a caller that only needs the value: none when the text does not parse or `read`
// fails, and no error text is put together (the library's account of a syntax error costs
// another parse of the text).
template<typename T, typename Read>
std::optional<T> read_document_or_none(std::string_view text, Read&& read)
{
    Reader reader(text);
    auto value = read_whole<T>(reader, std::forward<Read>(read));
    if (reader.failed() || !value)
        return std::nullopt;
    return std::move(*value);
}

}
