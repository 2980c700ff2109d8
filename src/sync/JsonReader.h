#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kaso/platform/Error.h"
#include "src/sync/JsonKeySet.h"
#include "src/sync/JsonTokens.h"

// Reading JSON text from outside one value at a time: the caller asks for what it expects, takes
// the values it wants and skips the rest, so a message is read in one pass and no tree of it is
// ever built. The reader accepts exactly the texts the JSON library accepts (RFC 8259 with its
// strict UTF-8, a leading byte-order mark, and a NUL byte read as the end of the text), and
// refuses two more: nesting deeper than `max_depth` and a key given twice in one object. Nothing
// here throws.
namespace vexa::sync::json {

constexpr std::size_t max_depth = 64;

enum class Type : uint8_t {
    Null,
    Boolean,
    Number,
    String,
    Array,
    Object,
};

// "null", "boolean", "number", "string", "array" or "object", as the JSON library names them.
std::string_view type_name(Type type);

// A pull reader over one JSON text. Every call consumes from the current position; after a
// failure to parse, every call fails. The caller reads the top value, then calls finish().
//
//   json::Reader reader(text);
//   TRY(reader.begin_object());
//   while (auto key = TRY(reader.next_key())) { ... read or skip the value ... }
//   TRY(reader.finish());
class Reader {
public:
    explicit Reader(std::string_view text);

    // The type of the value at the current position, without consuming it.
    kaso::ErrorOr<Type> peek();

    // Each reads a value of its type; the caller has peeked that type.
    kaso::ErrorOr<void> read_null();
    kaso::ErrorOr<bool> read_boolean();
    kaso::ErrorOr<Number> read_number();
    kaso::ErrorOr<std::string> read_string();
    // Any value, checked as closely as one that is read.
    kaso::ErrorOr<void> skip();

    kaso::ErrorOr<void> begin_object();
    // The next key of the innermost open object, the reader then at its value; none when the
    // object has closed. The text stays valid until the next call.
    kaso::ErrorOr<std::optional<std::string_view>> next_key();
    kaso::ErrorOr<void> begin_array();
    // Whether another element follows in the innermost open array, the reader then at it;
    // false when the array has closed.
    kaso::ErrorOr<bool> next_element();

    // Skips whatever of the top value the caller left, then checks that only white space (or a
    // NUL byte) follows it.
    kaso::ErrorOr<void> finish();

    // Whether the text failed to parse: not JSON, nested too deep, or a key given twice.
    bool failed() const { return m_failure != Failure::None; }
    // That failure in the JSON library's words: "[json.exception.parse_error.101] parse error at
    // line 1, column 2: …", "recursion limit exceeded", "duplicate field `k`".
    kaso::Error failure() const;

private:
    enum class Failure : uint8_t {
        None,
        Syntax,
        Depth,
        DuplicateKey,
    };
    struct Frame {
        bool object { false };
        bool empty { true }; // no member or element read yet
        KeySet keys;
        std::size_t decoded_keys_below { 0 }; // m_decoded_keys' size when the frame opened
    };

    // The inline paths below take the common case at once and leave every other one, errors
    // included, to these.
    kaso::ErrorOr<Type> peek_slowly();
    kaso::ErrorOr<void> begin(Type container);
    kaso::ErrorOr<void> begin_slowly(Type container);
    kaso::ErrorOr<std::optional<std::string_view>> next_key_slowly();
    kaso::ErrorOr<bool> next_element_slowly();
    // Whether the innermost open container is an object (or an array), between its members.
    bool between_members(bool object) const
    {
        return m_failure == Failure::None && m_open > 0 && m_frames[m_open - 1].object == object && !m_at_value;
    }

    std::unexpected<kaso::Error> fail(Failure failure);
    std::unexpected<kaso::Error> fail_syntax() { return fail(Failure::Syntax); }
    kaso::ErrorOr<void> check_depth();
    kaso::ErrorOr<void> check_value_position();
    void skip_white_space()
    {
        while (m_position < m_text.size()) {
            char const c = m_text[m_position];
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
                return;
            ++m_position;
        }
    }
    bool at_end() const; // the end of the text, or a NUL byte where a token would start
    kaso::ErrorOr<void> expect_literal(std::string_view literal);
    void push_frame(bool object)
    {
        if (m_frames.size() == m_open)
            m_frames.emplace_back();
        auto& frame = m_frames[m_open++];
        frame.object = object;
        frame.empty = true;
        frame.keys.clear();
        frame.decoded_keys_below = m_decoded_keys.size();
        m_at_value = false;
    }
    void pop_frame()
    {
        --m_open;
        m_decoded_keys.resize(m_frames[m_open].decoded_keys_below); // the closed object's keys
        m_at_value = false; // the container was the value
    }
    void value_done() { m_at_value = false; }

    std::string_view m_text;
    std::size_t m_position { 0 };
    bool m_at_value { true }; // the position is where a value must come
    Failure m_failure { Failure::None };
    std::string m_duplicate_key;

    std::vector<Frame> m_frames; // frames past m_open are kept for reuse
    std::size_t m_open { 0 };
    std::deque<std::string> m_decoded_keys; // keys with escapes of the open objects, for their key sets
};

// What a value that starts with this byte is: its Type + 1, or 0 when no value starts so.
inline constexpr auto value_start_types = [] {
    std::array<uint8_t, 256> table {};
    auto mark = [&](char c, Type type) { table[static_cast<uint8_t>(c)] = static_cast<uint8_t>(type) + 1; };
    mark('{', Type::Object);
    mark('[', Type::Array);
    mark('"', Type::String);
    mark('t', Type::Boolean);
    mark('f', Type::Boolean);
    mark('n', Type::Null);
    mark('-', Type::Number);
    for (char c = '0'; c <= '9'; ++c)
        mark(c, Type::Number);
    return table;
}();

inline kaso::ErrorOr<Type> Reader::peek()
{
    if (m_failure == Failure::None && m_at_value) {
        skip_white_space();
        if (m_position < m_text.size()) {
            if (auto const type = value_start_types[static_cast<uint8_t>(m_text[m_position])])
                return static_cast<Type>(type - 1);
        }
    }
    return peek_slowly();
}

inline kaso::ErrorOr<void> Reader::begin(Type container)
{
    if (m_failure == Failure::None && m_at_value && m_open <= max_depth) {
        skip_white_space();
        if (m_position < m_text.size() && m_text[m_position] == (container == Type::Object ? '{' : '[')) {
            ++m_position;
            push_frame(container == Type::Object);
            return {};
        }
    }
    return begin_slowly(container);
}

inline kaso::ErrorOr<void> Reader::begin_object()
{
    return begin(Type::Object);
}

inline kaso::ErrorOr<void> Reader::begin_array()
{
    return begin(Type::Array);
}

inline kaso::ErrorOr<std::optional<std::string_view>> Reader::next_key()
{
    if (between_members(true)) {
        skip_white_space();
        if (m_position < m_text.size() && m_text[m_position] == '}') {
            ++m_position;
            pop_frame();
            return std::optional<std::string_view> {};
        }
    }
    return next_key_slowly();
}

inline kaso::ErrorOr<bool> Reader::next_element()
{
    if (between_members(false)) {
        skip_white_space();
        if (m_position < m_text.size()) {
            auto& frame = m_frames[m_open - 1];
            char const c = m_text[m_position];
            if (c == ']') {
                ++m_position;
                pop_frame();
                return false;
            }
            if (frame.empty || c == ',') {
                if (!frame.empty)
                    ++m_position;
                frame.empty = false;
                m_at_value = true;
                return true;
            }
        }
    }
    return next_element_slowly();
}

}
