/*
 * Lexes JSON strings and numbers for the reader, checking them against the JSON grammar and strict
 * UTF-8. Decoding is a separate step: scan_string only finds and validates the body and flags
 * escapes, so decode_string runs only when there are escapes and can assume every one is whole.
 * scan_number sorts a number into unsigned, signed or float as the JSON library would, catching
 * 64-bit overflow digit by digit. library_syntax_error runs the library's SAX parser over the text
 * only to capture its wording for the first error.
 */
#include "src/sync/JsonTokens.h"

#include <charconv>

#include <nlohmann/json.hpp>

#include "src/actions/JsonValue.h"

namespace vexa::sync::json {

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The four hex digits of a \u escape at `at`, or -1.
int code_unit_at(std::string_view text, std::size_t at)
{
    // The four characters must all be hex digits that from_chars consumes entirely; anything short
    // of that yields -1.
    if (at + 4 > text.size())
        return -1;
    unsigned value = 0;
    auto const* digits = text.data() + at;
    auto const parsed = std::from_chars(digits, digits + 4, value, 16);
    if (parsed.ec != std::errc {} || parsed.ptr != digits + 4)
        return -1;
    return static_cast<int>(value);
}

}

std::optional<std::string_view> scan_string(std::string_view text, std::size_t& position, bool& has_escapes)
{
    has_escapes = false;
    // Pre-incrementing puts start on the first body byte, so the returned body excludes both
    // quotes.
    std::size_t const start = ++position; // past the opening quote
    auto const size = text.size();
    while (true) {
        if (position >= size)
            return std::nullopt;
        auto const c = static_cast<uint8_t>(text[position]);
        if (c == '"')
            break;
        // A raw character below 0x20 is not allowed inside a JSON string; it must be escaped.
        if (c < 0x20)
            return std::nullopt;
        if (c < 0x80) {
            if (c != '\\') {
                ++position;
                continue;
            }
            has_escapes = true;
            // A backslash as the last byte of the text cannot start a valid escape.
            if (position + 1 >= size)
                return std::nullopt;
            switch (text[position + 1]) {
            case '"':
            case '\\':
            case '/':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't':
                position += 2;
                continue;
            case 'u':
                break;
            default:
                return std::nullopt;
            }
            int const unit = code_unit_at(text, position + 2);
            // A low surrogate alone is refused; a high one is accepted only together with the low
            // one that follows it.
            if (unit < 0 || (unit >= 0xdc00 && unit <= 0xdfff))
                return std::nullopt;
            position += 6;
            if (unit >= 0xd800 && unit <= 0xdbff) {
                // A high surrogate must be followed by an escaped low one.
                if (text.substr(position, 2) != "\\u")
                    return std::nullopt;
                int const low = code_unit_at(text, position + 2);
                if (low < 0xdc00 || low > 0xdfff)
                    return std::nullopt;
                position += 6;
            }
            continue;
        }
        // A byte of 0x80 or more starts a multi-byte sequence, which is taken whole; a length of 0
        // means the sequence is ill-formed and refuses the string.
        std::size_t const length = utf8_sequence_length(text, position);
        if (length == 0)
            return std::nullopt;
        position += length;
    }
    // The body keeps its escapes raw; has_escapes tells the caller whether decode_string is
    // needed.
    auto const body = text.substr(start, position - start);
    ++position; // the closing quote
    return body;
}

void decode_string(std::string_view body, std::string& out)
{
    // The body was scanned: every escape in it is whole and valid.
    out.clear();
    out.reserve(body.size());
    for (std::size_t i = 0; i < body.size(); ++i) {
        char const c = body[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        // The scan guarantees a character after each backslash, so this index stays inside the
        // body.
        char const escape = body[++i];
        switch (escape) {
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            // Here i is on the 'u'. After i += 4 it sits on the last hex digit, so the low
            // escape's digits start at i + 3. For 0xd83d followed by 0xde00: 0x10000 + (0x3d <<
            // 10) + 0x200 = 0x1f600.
            auto code_point = static_cast<uint32_t>(code_unit_at(body, i + 1));
            i += 4;
            if (code_point >= 0xd800 && code_point <= 0xdbff) {
                auto const low = static_cast<uint32_t>(code_unit_at(body, i + 3));
                code_point = 0x10000 + ((code_point - 0xd800) << 10) + (low - 0xdc00);
                // This skips the low escape's six characters, and the loop's ++i then steps past
                // its last digit.
                i += 6;
            }
            append_utf8(out, code_point);
            break;
        }
        default:
            out += escape; // '"', '\\' and '/'
            break;
        }
    }
}

std::optional<Number> scan_number(std::string_view text, std::size_t& position)
{
    // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
    std::size_t const start = position;
    std::size_t at = position;
    auto const size = text.size();
    // The caller guarantees that position is on a minus sign or a digit, so this index is in
    // range.
    bool const negative = text[at] == '-';
    if (negative)
        ++at;
    if (at >= size || !is_digit(text[at]))
        return std::nullopt;
    // One digit or more; false when there is none.
    auto digits = [&] {
        if (at >= size || !is_digit(text[at]))
            return false;
        while (at < size && is_digit(text[at]))
            ++at;
        return true;
    };
    // A leading zero stands alone: for "012" the scan ends after the '0' and leaves position on
    // '1'.
    if (text[at] == '0')
        ++at;
    else
        digits();
    bool is_float = false;
    if (at < size && text[at] == '.') {
        ++at;
        if (!digits())
            return std::nullopt;
        is_float = true;
    }
    if (at < size && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < size && (text[at] == '+' || text[at] == '-'))
            ++at;
        if (!digits())
            return std::nullopt;
        is_float = true;
    }
    // Position moves only after the whole grammar matches; each earlier failure leaves it where it
    // was.
    position = at;
    auto const token = text.substr(start, at - start);

    Number number;
    if (!is_float) {
        uint64_t magnitude = 0;
        bool fits = true;
        for (char const c : token.substr(negative ? 1 : 0)) {
            auto const digit = static_cast<uint64_t>(c - '0');
            // Checking magnitude against (UINT64_MAX - digit) / 10 before multiplying means
            // magnitude * 10 + digit cannot wrap. 18446744073709551615 fits; 18446744073709551616
            // does not.
            if (magnitude > (UINT64_MAX - digit) / 10) {
                fits = false;
                break;
            }
            magnitude = magnitude * 10 + digit;
        }
        if (fits && !negative) {
            number.kind = Number::Kind::Unsigned;
            number.unsigned_value = magnitude;
            return number;
        }
        // A magnitude of INT64_MAX + 1 is allowed only as INT64_MIN, because negating it as
        // int64_t would overflow. "-0" becomes a signed 0.
        if (fits && magnitude <= static_cast<uint64_t>(INT64_MAX) + 1) {
            number.kind = Number::Kind::Signed;
            number.signed_value = magnitude == static_cast<uint64_t>(INT64_MAX) + 1 ? INT64_MIN : -static_cast<int64_t>(magnitude);
            return number;
        }
    }
    // A float, or an integer too large for 64 bits, which is read as one; it must be finite.
    if (!json_number_value(token))
        return std::nullopt;
    // Only the kind is recorded for a float; no value is stored in the Number.
    number.kind = Number::Kind::Float;
    return number;
}

// The JSON library's own account of the first syntax error in `text`.
std::string library_syntax_error(std::string_view text)
{
    // Every value callback accepts and discards its input, so the parse only walks the text.
    // parse_error keeps the message and returns false to stop at the first error.
    struct FirstError final : nlohmann::json_sax<nlohmann::json> {
        std::string message;
        bool null() override { return true; }
        bool boolean(bool) override { return true; }
        bool number_integer(number_integer_t) override { return true; }
        bool number_unsigned(number_unsigned_t) override { return true; }
        bool number_float(number_float_t, string_t const&) override { return true; }
        bool string(string_t&) override { return true; }
        bool binary(binary_t&) override { return true; }
        bool start_object(std::size_t) override { return true; }
        bool key(string_t&) override { return true; }
        bool end_object() override { return true; }
        bool start_array(std::size_t) override { return true; }
        bool end_array() override { return true; }
        bool parse_error(std::size_t, std::string const&, nlohmann::detail::exception const& error) override
        {
            message = error.what();
            return false;
        }
    };
    FirstError handler;
    try {
        (void)nlohmann::json::sax_parse(text.begin(), text.end(), &handler);
    } catch (std::exception const& error) {
        // An exception from the library is reported by its own message instead.
        return error.what();
    }
    // An empty message means the parser met no error, so a generic text stands in.
    return handler.message.empty() ? std::string("syntax error") : handler.message;
}

}
