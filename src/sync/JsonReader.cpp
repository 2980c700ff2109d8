/*
 * The out-of-line half of the pull reader: the cases the header's fast paths pass on, errors
 * included, plus skip() and finish(). Every call works on shared state: the byte position, whether
 * a value is due there (m_at_value), the stack of open containers and the first failure recorded.
 * A read consumes a value and clears m_at_value, while next_key() or next_element() set it again,
 * so reads and steps between members must alternate. skip() and finish() drive the public calls
 * themselves rather than scanning text of their own.
 */
#include "src/sync/JsonReader.h"

#include <fmt/format.h>

namespace vexa::sync::json {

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
    // Reached only for a value outside the six enumerators.
    return "null";
}

Reader::Reader(std::string_view text)
    : m_text(text)
{
    // A byte-order mark may open the text; a broken one is a syntax error.
    if (!m_text.empty() && static_cast<uint8_t>(m_text[0]) == 0xef) {
        // Only a text whose first byte is 0xef is checked; any other bytes after it mark the
        // reader failed at once, so every later call fails.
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

// Only the first failure is kept, so failure() still reports the cause after later calls fail; the
// returned error text is the same every time.
std::unexpected<kaso::Error> Reader::fail(Failure failure)
{
    if (m_failure == Failure::None)
        m_failure = failure;
    return kaso::make_error("json: the text does not parse");
}

// m_open counts the open containers. At 64 open, begin() passes and opens a 65th; any key or value
// inside it then sees 65 > 64 and fails, as does opening a 66th.
kaso::ErrorOr<void> Reader::check_depth()
{
    // What sits inside more than `max_depth` containers is refused, keys included.
    if (m_open > max_depth)
        return fail(Failure::Depth);
    return {};
}

// A failed reader repeats its failure. Reading while between members is a caller mistake: it
// returns an error but leaves the reader unfailed.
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

// Reached when the fast path found no byte that starts a value. Text that has ended, a NUL byte,
// or a byte mapping to 0 in the table (such as '}' where a value is due) is a syntax error.
kaso::ErrorOr<Type> Reader::peek_slowly()
{
    TRY(check_value_position());
    skip_white_space();
    if (at_end())
        return fail_syntax();
    if (auto const type = value_start_types[static_cast<uint8_t>(m_text[m_position])])
        return static_cast<Type>(type - 1);
    return fail_syntax();
}

kaso::ErrorOr<void> Reader::expect_literal(std::string_view literal)
{
    // The whole literal must match, so "nul" at the end of the text or "nulx" fails here.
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
    // peek() has already seen 't' or 'f' at this position.
    bool const value = m_text[m_position] == 't';
    TRY(expect_literal(value ? "true" : "false"));
    return value;
}

kaso::ErrorOr<Number> Reader::read_number()
{
    if (TRY(peek()) != Type::Number)
        return kaso::make_error("json: not a number");
    auto const number = scan_number(m_text, m_position);
    if (!number)
        return fail_syntax();
    TRY(check_depth());
    value_done();
    return *number;
}

kaso::ErrorOr<std::string> Reader::read_string()
{
    if (TRY(peek()) != Type::String)
        return kaso::make_error("json: not a string");
    bool has_escapes = false;
    auto const body = scan_string(m_text, m_position, has_escapes);
    if (!body)
        return fail_syntax();
    TRY(check_depth());
    value_done();
    // Only a body with escapes is decoded; any other body is copied as it stands.
    if (!has_escapes)
        return std::string(*body);
    std::string decoded;
    decode_string(*body, decoded);
    return decoded;
}

kaso::ErrorOr<void> Reader::begin_slowly(Type container)
{
    // Asking for the wrong container is a caller error and leaves the reader unfailed; nesting too
    // deep fails it through check_depth().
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
    if (m_text[m_position] == '}') {
        // "{}" closes at once; after a member, "}" closes too (a "," before it does not).
        ++m_position;
        pop_frame();
        return std::optional<std::string_view> {};
    }
    // The first member takes no comma and each later one takes exactly one. After a ',' a '"' must
    // follow, so "{\"a\":1,}" fails.
    if (!frame.empty) {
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
    auto scanned = scan_string(m_text, m_position, has_escapes);
    if (!scanned)
        return fail_syntax();
    auto key = *scanned;
    // The deque keeps earlier decoded keys in place as more are added, so the views held by the
    // frame's KeySet stay valid; pop_frame() trims them back.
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
    // The walk is iterative, and base stops it at the container level it started from. For
    // "[1,{}]" at the top: the array opens, 1 is read, the object opens, its '}' closes it, the
    // ']' brings m_open back to 0, and the call returns.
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
            // A string is only checked, never decoded, since its value is thrown away.
            if (!scan_string(m_text, m_position, has_escapes))
                return fail_syntax();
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
    // A value the caller left unread is skipped first. Each open container then steps to its next
    // member and skips it, until its closing bracket pops it.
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
