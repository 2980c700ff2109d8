#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The tokens of JSON text as the JSON library reads them: strings with their escapes and strict
// UTF-8, numbers with the kinds the library gives them, and the library's own words for the
// first error of a text. Used by json::Reader.
namespace vexa::sync::json {

// A number as its text gives it: an integer without fraction or exponent that fits 64 bits keeps
// its value, unsigned when it has no minus sign ("-0" is signed); any other is a float.
struct Number {
    enum class Kind : uint8_t {
        Unsigned,
        Signed,
        Float,
    };
    Kind kind { Kind::Unsigned };
    uint64_t unsigned_value { 0 };
    int64_t signed_value { 0 };
};

// The string whose opening quote is at `position`: its body between the quotes, `position` moved
// past the closing one, and `has_escapes` set when the body needs decoding; none when the text
// is no string there (a control character, a broken escape or surrogate pair, ill-formed UTF-8,
// no closing quote).
std::optional<std::string_view> scan_string(std::string_view text, std::size_t& position, bool& has_escapes);
// Decodes the body of a scanned string into `out`.
void decode_string(std::string_view body, std::string& out);

// The number at `position`, which is a minus sign or a digit, and `position` moved past it; none
// when its text breaks the grammar or it is a float too large for a double.
std::optional<Number> scan_number(std::string_view text, std::size_t& position);

// The JSON library's own account of the first syntax error in `text`.
std::string library_syntax_error(std::string_view text);

}
