#include "src/sync/JsonReader.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace vexa::sync::json {

namespace {

constexpr std::size_t linear_keys = 8;

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The four hex digits of a \u escape at `at`, or -1.
int code_unit_at(std::string_view text, std::size_t at)
{
    if (at + 4 > text.size())
        return -1;
    unsigned value = 0;
    auto const* digits = text.data() + at;
    auto const parsed = std::from_chars(digits, digits + 4, value, 16);
    if (parsed.ec != std::errc {} || parsed.ptr != digits + 4)
        return -1;
    return static_cast<int>(value);
}

void append_utf8(std::string& out, uint32_t code_point)
{
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xc0 | code_point >> 6);
        out += static_cast<char>(0x80 | (code_point & 0x3f));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xe0 | code_point >> 12);
        out += static_cast<char>(0x80 | (code_point >> 6 & 0x3f));
        out += static_cast<char>(0x80 | (code_point & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | code_point >> 18);
        out += static_cast<char>(0x80 | (code_point >> 12 & 0x3f));
        out += static_cast<char>(0x80 | (code_point >> 6 & 0x3f));
        out += static_cast<char>(0x80 | (code_point & 0x3f));
    }
}

// The length of the well-formed UTF-8 sequence that starts at `at` with a byte of 0x80 or more,
// or 0. The ranges are RFC 3629's: no overlong forms, no surrogates, nothing past U+10FFFF.
std::size_t utf8_sequence_at(std::string_view text, std::size_t at)
{
    auto byte = [&](std::size_t i) { return at + i < text.size() ? static_cast<uint8_t>(text[at + i]) : 0u; };
    auto in = [](unsigned value, unsigned low, unsigned high) { return value >= low && value <= high; };
    unsigned const lead = byte(0);
    if (in(lead, 0xc2, 0xdf))
        return in(byte(1), 0x80, 0xbf) ? 2 : 0;
    unsigned low = 0x80;
    unsigned high = 0xbf;
    std::size_t length = 0;
    if (lead == 0xe0) {
        low = 0xa0, length = 3;
    } else if (in(lead, 0xe1, 0xec) || in(lead, 0xee, 0xef)) {
        length = 3;
    } else if (lead == 0xed) {
        high = 0x9f, length = 3;
    } else if (lead == 0xf0) {
        low = 0x90, length = 4;
    } else if (in(lead, 0xf1, 0xf3)) {
        length = 4;
    } else if (lead == 0xf4) {
        high = 0x8f, length = 4;
    } else {
        return 0;
    }
    if (!in(byte(1), low, high))
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (!in(byte(i), 0x80, 0xbf))
            return 0;
    }
    return length;
}

// Whether a float's text stands for a finite double, as the JSON library decides it (strtod).
bool finite_float(std::string_view token)
{
    double value = 0;
    auto const parsed = std::from_chars(token.data(), token.data() + token.size(), value);
    if (parsed.ec == std::errc {})
        return true;
    // Out of range is too large or too small; only too large is refused. Rare enough to copy.
    std::string const copy(token);
    return std::isfinite(std::strtod(copy.c_str(), nullptr));
}

// The JSON library's own account of the first syntax error in `text`.
std::string library_syntax_error(std::string_view text)
{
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
        return error.what();
    }
    return handler.message.empty() ? std::string("syntax error") : handler.message;
}

}

std::string_view type_name(Type type)
{
    switch (type) {
    case Type::Null:
        return "null";
    case Type::Boolean:
        return "boolean";
    case Type::Number:
        return "number";
    case Type::String:
        return "string";
    case Type::Array:
        return "array";
    case Type::Object:
        return "object";
    }
    return "null";
}

void KeySet::clear()
{
    m_keys.clear();
    m_slots.clear();
}

bool KeySet::insert(std::string_view key)
{
    if (m_slots.empty()) {
        for (auto const& known : m_keys) {
            if (known == key)
                return false;
        }
        m_keys.push_back(key);
        if (m_keys.size() > linear_keys)
            rebuild(4 * linear_keys);
        return true;
    }
    auto const hash = std::hash<std::string_view> {}(key);
    std::size_t const mask = m_slots.size() - 1;
    for (std::size_t slot = hash & mask; m_slots[slot] != 0; slot = (slot + 1) & mask) {
        if (m_keys[m_slots[slot] - 1] == key)
            return false;
    }
    m_keys.push_back(key);
    if (2 * m_keys.size() > m_slots.size())
        rebuild(2 * m_slots.size());
    else
        place(m_keys.size() - 1, hash);
    return true;
}

void KeySet::rebuild(std::size_t slots)
{
    m_slots.assign(slots, 0);
    for (std::size_t i = 0; i < m_keys.size(); ++i)
        place(i, std::hash<std::string_view> {}(m_keys[i]));
}

void KeySet::place(std::size_t index, std::size_t hash)
{
    std::size_t const mask = m_slots.size() - 1;
    std::size_t slot = hash & mask;
    while (m_slots[slot] != 0)
        slot = (slot + 1) & mask;
    m_slots[slot] = static_cast<uint32_t>(index + 1);
}

Reader::Reader(std::string_view text)
    : m_text(text)
{
    // A byte-order mark may open the text; a broken one is a syntax error.
    if (!m_text.empty() && static_cast<uint8_t>(m_text[0]) == 0xef) {
        if (m_text.starts_with("\xef\xbb\xbf"))
            m_position = 3;
        else
            m_failure = Failure::Syntax;
    }
}

kaso::Error Reader::failure() const
{
    switch (m_failure) {
    case Failure::None:
        return kaso::Error { "no failure" };
    case Failure::Syntax:
        return kaso::Error { library_syntax_error(m_text) };
    case Failure::Depth:
        return kaso::Error { "recursion limit exceeded" };
    case Failure::DuplicateKey:
        return kaso::Error { fmt::format("duplicate field `{}`", m_duplicate_key) };
    }
    return kaso::Error { "no failure" };
}

std::unexpected<kaso::Error> Reader::fail(Failure failure)
{
    if (m_failure == Failure::None)
        m_failure = failure;
    return kaso::make_error("json: the text does not parse");
}

kaso::ErrorOr<void> Reader::check_depth()
{
    // What sits inside more than `max_depth` containers is refused, keys included.
    if (m_open > max_depth)
        return fail(Failure::Depth);
    return {};
}

kaso::ErrorOr<void> Reader::check_value_position()
{
    if (failed())
        return fail(m_failure);
    if (!m_at_value)
        return kaso::make_error("json: no value at this position");
    return {};
}

bool Reader::at_end() const
{
    return m_position >= m_text.size() || m_text[m_position] == '\0';
}

kaso::ErrorOr<Type> Reader::peek_slowly()
{
    TRY(check_value_position());
    skip_white_space();
    if (at_end())
        return fail_syntax();
    switch (m_text[m_position]) {
    case '{':
        return Type::Object;
    case '[':
        return Type::Array;
    case '"':
        return Type::String;
    case 't':
    case 'f':
        return Type::Boolean;
    case 'n':
        return Type::Null;
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
        return Type::Number;
    default:
        return fail_syntax();
    }
}

kaso::ErrorOr<void> Reader::expect_literal(std::string_view literal)
{
    if (m_text.substr(m_position, literal.size()) != literal)
        return fail_syntax();
    m_position += literal.size();
    TRY(check_depth());
    value_done();
    return {};
}

kaso::ErrorOr<void> Reader::read_null()
{
    if (TRY(peek()) != Type::Null)
        return kaso::make_error("json: not null");
    return expect_literal("null");
}

kaso::ErrorOr<bool> Reader::read_boolean()
{
    if (TRY(peek()) != Type::Boolean)
        return kaso::make_error("json: not a boolean");
    bool const value = m_text[m_position] == 't';
    TRY(expect_literal(value ? "true" : "false"));
    return value;
}

kaso::ErrorOr<Number> Reader::scan_number()
{
    // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
    std::size_t const start = m_position;
    std::size_t at = m_position;
    auto const size = m_text.size();
    bool const negative = m_text[at] == '-';
    if (negative)
        ++at;
    if (at >= size || !is_digit(m_text[at]))
        return fail_syntax();
    // One digit or more; false when there is none.
    auto digits = [&] {
        if (at >= size || !is_digit(m_text[at]))
            return false;
        while (at < size && is_digit(m_text[at]))
            ++at;
        return true;
    };
    if (m_text[at] == '0')
        ++at;
    else
        digits();
    bool is_float = false;
    if (at < size && m_text[at] == '.') {
        ++at;
        if (!digits())
            return fail_syntax();
        is_float = true;
    }
    if (at < size && (m_text[at] == 'e' || m_text[at] == 'E')) {
        ++at;
        if (at < size && (m_text[at] == '+' || m_text[at] == '-'))
            ++at;
        if (!digits())
            return fail_syntax();
        is_float = true;
    }
    m_position = at;
    auto const token = m_text.substr(start, at - start);

    Number number;
    if (!is_float) {
        uint64_t magnitude = 0;
        bool fits = true;
        for (char const c : token.substr(negative ? 1 : 0)) {
            auto const digit = static_cast<uint64_t>(c - '0');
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
        if (fits && magnitude <= static_cast<uint64_t>(INT64_MAX) + 1) {
            number.kind = Number::Kind::Signed;
            number.signed_value = magnitude == static_cast<uint64_t>(INT64_MAX) + 1 ? INT64_MIN : -static_cast<int64_t>(magnitude);
            return number;
        }
    }
    // A float, or an integer too large for 64 bits, which is read as one; it must be finite.
    if (!finite_float(token))
        return fail_syntax();
    number.kind = Number::Kind::Float;
    return number;
}

kaso::ErrorOr<Number> Reader::read_number()
{
    if (TRY(peek()) != Type::Number)
        return kaso::make_error("json: not a number");
    auto number = TRY(scan_number());
    TRY(check_depth());
    value_done();
    return number;
}

kaso::ErrorOr<std::string_view> Reader::scan_string(bool& has_escapes)
{
    // The position is at the opening quote.
    has_escapes = false;
    std::size_t const start = ++m_position;
    auto const size = m_text.size();
    while (true) {
        if (m_position >= size)
            return fail_syntax();
        auto const c = static_cast<uint8_t>(m_text[m_position]);
        if (c == '"')
            break;
        if (c < 0x20)
            return fail_syntax();
        if (c < 0x80) {
            if (c != '\\') {
                ++m_position;
                continue;
            }
            has_escapes = true;
            if (m_position + 1 >= size)
                return fail_syntax();
            switch (m_text[m_position + 1]) {
            case '"':
            case '\\':
            case '/':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't':
                m_position += 2;
                continue;
            case 'u':
                break;
            default:
                return fail_syntax();
            }
            int const unit = code_unit_at(m_text, m_position + 2);
            if (unit < 0 || (unit >= 0xdc00 && unit <= 0xdfff))
                return fail_syntax();
            m_position += 6;
            if (unit >= 0xd800 && unit <= 0xdbff) {
                // A high surrogate must be followed by an escaped low one.
                if (m_text.substr(m_position, 2) != "\\u")
                    return fail_syntax();
                int const low = code_unit_at(m_text, m_position + 2);
                if (low < 0xdc00 || low > 0xdfff)
                    return fail_syntax();
                m_position += 6;
            }
            continue;
        }
        std::size_t const length = utf8_sequence_at(m_text, m_position);
        if (length == 0)
            return fail_syntax();
        m_position += length;
    }
    auto const body = m_text.substr(start, m_position - start);
    ++m_position; // the closing quote
    return body;
}

void Reader::decode_string(std::string_view body, std::string& out) const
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
            auto code_point = static_cast<uint32_t>(code_unit_at(body, i + 1));
            i += 4;
            if (code_point >= 0xd800 && code_point <= 0xdbff) {
                auto const low = static_cast<uint32_t>(code_unit_at(body, i + 3));
                code_point = 0x10000 + ((code_point - 0xd800) << 10) + (low - 0xdc00);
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

kaso::ErrorOr<std::string> Reader::read_string()
{
    if (TRY(peek()) != Type::String)
        return kaso::make_error("json: not a string");
    bool has_escapes = false;
    auto const body = TRY(scan_string(has_escapes));
    TRY(check_depth());
    value_done();
    if (!has_escapes)
        return std::string(body);
    std::string decoded;
    decode_string(body, decoded);
    return decoded;
}

kaso::ErrorOr<void> Reader::begin_slowly(Type container)
{
    if (TRY(peek()) != container)
        return kaso::make_error("json: not the container asked for");
    TRY(check_depth());
    ++m_position;
    push_frame(container == Type::Object);
    return {};
}

kaso::ErrorOr<std::optional<std::string_view>> Reader::next_key_slowly()
{
    if (failed())
        return fail(m_failure);
    if (m_open == 0 || !m_frames[m_open - 1].object || m_at_value)
        return kaso::make_error("json: not between the members of an object");
    auto& frame = m_frames[m_open - 1];
    skip_white_space();
    if (at_end())
        return fail_syntax();
    if (frame.empty) {
        if (m_text[m_position] == '}') {
            ++m_position;
            pop_frame();
            return std::optional<std::string_view> {};
        }
    } else {
        if (m_text[m_position] == '}') {
            ++m_position;
            pop_frame();
            return std::optional<std::string_view> {};
        }
        if (m_text[m_position] != ',')
            return fail_syntax();
        ++m_position;
        skip_white_space();
        if (at_end())
            return fail_syntax();
    }
    if (m_text[m_position] != '"')
        return fail_syntax();
    bool has_escapes = false;
    auto key = TRY(scan_string(has_escapes));
    if (has_escapes) {
        decode_string(key, m_decoded_keys.emplace_back());
        key = m_decoded_keys.back();
    }
    // As the JSON library reads a key: depth and repeats before the colon that follows it.
    TRY(check_depth());
    if (!frame.keys.insert(key)) {
        m_duplicate_key = std::string(key);
        return fail(Failure::DuplicateKey);
    }
    skip_white_space();
    if (at_end() || m_text[m_position] != ':')
        return fail_syntax();
    ++m_position;
    frame.empty = false;
    m_at_value = true;
    return std::optional<std::string_view>(key);
}

kaso::ErrorOr<bool> Reader::next_element_slowly()
{
    if (failed())
        return fail(m_failure);
    if (m_open == 0 || m_frames[m_open - 1].object || m_at_value)
        return kaso::make_error("json: not between the elements of an array");
    auto& frame = m_frames[m_open - 1];
    skip_white_space();
    if (at_end())
        return fail_syntax();
    if (m_text[m_position] == ']') {
        // "[]" closes at once; after an element, "]" closes too (a "," before it does not).
        ++m_position;
        pop_frame();
        return false;
    }
    if (!frame.empty) {
        if (m_text[m_position] != ',')
            return fail_syntax();
        ++m_position;
    }
    frame.empty = false;
    m_at_value = true;
    return true;
}

kaso::ErrorOr<void> Reader::skip()
{
    std::size_t const base = m_open;
    while (true) {
        switch (TRY(peek())) {
        case Type::Object:
            TRY(begin_object());
            break;
        case Type::Array:
            TRY(begin_array());
            break;
        case Type::String: {
            bool has_escapes = false;
            TRY(scan_string(has_escapes));
            TRY(check_depth());
            value_done();
            break;
        }
        case Type::Number:
            TRY(read_number());
            break;
        case Type::Boolean:
            TRY(read_boolean());
            break;
        case Type::Null:
            TRY(read_null());
            break;
        }
        // On to the next value inside what this call opened, closing what ends on the way.
        bool more = false;
        while (!more && m_open > base) {
            if (m_frames[m_open - 1].object)
                more = TRY(next_key()).has_value();
            else
                more = TRY(next_element());
        }
        if (!more)
            return {};
    }
}

kaso::ErrorOr<void> Reader::finish()
{
    if (failed())
        return fail(m_failure);
    if (m_at_value)
        TRY(skip());
    while (m_open > 0) {
        bool const more = m_frames[m_open - 1].object ? TRY(next_key()).has_value() : TRY(next_element());
        if (more)
            TRY(skip());
    }
    skip_white_space();
    if (!at_end())
        return fail_syntax();
    return {};
}

}
