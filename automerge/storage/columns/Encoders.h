#pragma once

#include "automerge/ScalarValue.h"
#include "automerge/storage/Leb128.h"
#include "automerge/storage/ValueForm.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace automerge::storage {

// The canonical column encoders, giving the bytes the reference gives:
// - RLE: a run of two or more equal values is (count, value); lone values gather into a
//   literal run (-count, values...); nulls are (0, count). A column of only nulls writes
//   nothing at all.
// - Delta: RLE of the differences between successive values (nulls pass through).
// - Boolean: alternating run lengths, starting with false.
// - Value: a metadata column (RLE of length << 4 | type) beside a raw column.

// uLEB128 and sLEB128 forms written at `out`, which has room for 10 bytes; each returns the
// byte after the number.
inline uint8_t* put_uleb(uint8_t* out, uint64_t value)
{
    while (value >= 0x80) {
        *out++ = static_cast<uint8_t>(value | 0x80);
        value >>= 7;
    }
    *out++ = static_cast<uint8_t>(value);
    return out;
}

inline uint8_t* put_sleb(uint8_t* out, int64_t value)
{
    for (;;) {
        uint8_t byte = value & 0x7f;
        value >>= 7; // arithmetic shift: GCC and Clang define it for negative values
        if ((value == 0 && !(byte & 0x40)) || (value == -1 && (byte & 0x40))) {
            *out++ = byte;
            return out;
        }
        *out++ = byte | 0x80;
    }
}

// A column's bytes, written through a pointer into room made beforehand: growing never
// zero-fills, and a value needs one check of the room for all its bytes.
class ByteBuffer {
public:
    // Where at least `count` more bytes may be written; advance_to() then says how many were.
    uint8_t* room(size_t count)
    {
        if (m_capacity - m_size < count) [[unlikely]]
            grow(count);
        return m_data.get() + m_size;
    }
    void advance_to(uint8_t* end) { m_size = static_cast<size_t>(end - m_data.get()); }
    void append(std::span<const uint8_t> bytes)
    {
        if (bytes.empty())
            return;
        std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
        m_size += bytes.size();
    }
    void put_uleb(uint64_t value) { advance_to(storage::put_uleb(room(10), value)); }
    void put_sleb(int64_t value) { advance_to(storage::put_sleb(room(10), value)); }
    std::span<const uint8_t> bytes() const { return { m_data.get(), m_size }; }
    size_t size() const { return m_size; }
    void clear() { m_size = 0; }

private:
    void grow(size_t count);

    std::unique_ptr<uint8_t[]> m_data;
    size_t m_size { 0 };
    size_t m_capacity { 0 };
};

template<typename T>
struct RleTraits;

// Whether two values are equal. Keys in one column often share a long prefix and differ in
// their last bytes ("video-0500", "video-0501"), so strings of eight bytes or more compare
// their last eight first, without calling memcmp.
template<typename T>
inline bool same_value(T const& a, T const& b) { return a == b; }

template<>
inline bool same_value(std::string_view const& a, std::string_view const& b)
{
    if (a.size() != b.size())
        return false;
    if (a.size() >= 8) {
        uint64_t tail_a, tail_b;
        std::memcpy(&tail_a, a.data() + a.size() - 8, 8);
        std::memcpy(&tail_b, b.data() + b.size() - 8, 8);
        if (tail_a != tail_b)
            return false;
    }
    return a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0;
}

// `room` is the most bytes `put` writes for a value.
template<>
struct RleTraits<uint64_t> {
    static size_t room(uint64_t) { return 10; }
    static uint8_t* put(uint8_t* out, uint64_t value) { return put_uleb(out, value); }
};

template<>
struct RleTraits<int64_t> {
    static size_t room(int64_t) { return 10; }
    static uint8_t* put(uint8_t* out, int64_t value) { return put_sleb(out, value); }
};

template<>
struct RleTraits<std::string_view> {
    static size_t room(std::string_view value) { return 10 + value.size(); }
    static uint8_t* put(uint8_t* out, std::string_view value)
    {
        out = put_uleb(out, value.size());
        size_t size = value.size();
        auto const* in = value.data();
        // Keys are mostly 8 to 16 bytes: two overlapping words instead of a call to memcpy.
        if (size >= 8 && size <= 16) {
            uint64_t head, tail;
            std::memcpy(&head, in, 8);
            std::memcpy(&tail, in + size - 8, 8);
            std::memcpy(out, &head, 8);
            std::memcpy(out + size - 8, &tail, 8);
        } else if (size > 0) {
            std::memcpy(out, in, size);
        }
        return out + size;
    }
};

template<typename T>
class RleEncoder {
public:
    // A value that continues a run, and a null that continues nulls, are most of a document's
    // columns: they take the inline test alone.
    [[gnu::always_inline]] void append(T value)
    {
        if (m_state == State::Run && same_value(m_last, value)) [[likely]] {
            ++m_count;
            return;
        }
        append_slow(std::move(value));
    }

    [[gnu::always_inline]] void append_null()
    {
        if (m_state == State::Nulls || m_state == State::InitialNulls) [[likely]] {
            ++m_count;
            return;
        }
        append_null_slow();
    }

    void append(std::optional<T> value)
    {
        if (value)
            append(std::move(*value));
        else
            append_null();
    }

private:
    [[gnu::noinline]] void append_slow(T value)
    {
        switch (m_state) {
        case State::Empty:
            m_state = State::LoneValue;
            m_last = std::move(value);
            break;
        case State::LoneValue:
            if (same_value(m_last, value)) {
                m_state = State::Run;
                m_count = 2;
            } else {
                take_into_literal(std::move(value));
                m_state = State::Literal;
            }
            break;
        case State::Run:
            if (same_value(m_last, value)) {
                ++m_count;
            } else {
                flush_run();
                m_last = std::move(value);
                m_state = State::LoneValue;
            }
            break;
        case State::Literal:
            if (same_value(m_last, value)) {
                flush_literal();
                m_state = State::Run;
                m_count = 2;
            } else {
                take_into_literal(std::move(value));
            }
            break;
        case State::InitialNulls:
        case State::Nulls:
            flush_nulls();
            m_last = std::move(value);
            m_state = State::LoneValue;
            break;
        }
    }

    [[gnu::noinline]] void append_null_slow()
    {
        switch (m_state) {
        case State::Empty:
            m_state = State::InitialNulls;
            m_count = 1;
            break;
        case State::InitialNulls:
        case State::Nulls:
            ++m_count;
            break;
        case State::LoneValue:
        case State::Literal:
            end_literal();
            m_state = State::Nulls;
            m_count = 1;
            break;
        case State::Run:
            flush_run();
            m_state = State::Nulls;
            m_count = 1;
            break;
        }
    }

public:
    // Flushes what is pending and returns the column's bytes, valid until the next clear().
    std::span<const uint8_t> finish()
    {
        switch (m_state) {
        case State::Empty:
        case State::InitialNulls:
            break;
        case State::Nulls:
            flush_nulls();
            break;
        case State::LoneValue:
        case State::Literal:
            end_literal();
            break;
        case State::Run:
            flush_run();
            break;
        }
        m_state = State::Empty;
        return m_out.bytes();
    }

    void clear()
    {
        m_state = State::Empty;
        m_count = 0;
        m_literal.clear();
        m_literal_count = 0;
        m_out.clear();
    }

private:
    enum class State : uint8_t { Empty, InitialNulls, Nulls, LoneValue, Run, Literal };

    void flush_run()
    {
        uint8_t* at = m_out.room(10 + RleTraits<T>::room(m_last));
        m_out.advance_to(RleTraits<T>::put(put_sleb(at, static_cast<int64_t>(m_count)), m_last));
    }
    // The last value joins the literal run's values, already written, and `next` becomes the
    // last: it may still start a run.
    void take_into_literal(T next)
    {
        m_literal.advance_to(RleTraits<T>::put(m_literal.room(RleTraits<T>::room(m_last)), m_last));
        ++m_literal_count;
        m_last = std::move(next);
    }
    // The literal run (of at least the last value) written out: its count, then its values.
    void end_literal()
    {
        m_literal.advance_to(RleTraits<T>::put(m_literal.room(RleTraits<T>::room(m_last)), m_last));
        ++m_literal_count;
        flush_literal();
    }
    void flush_literal()
    {
        m_out.put_sleb(-static_cast<int64_t>(m_literal_count));
        m_out.append(m_literal.bytes());
        m_literal.clear();
        m_literal_count = 0;
    }
    void flush_nulls()
    {
        m_out.put_sleb(0);
        m_out.put_uleb(m_count);
    }

    State m_state { State::Empty };
    T m_last {};
    uint64_t m_count { 0 };
    ByteBuffer m_literal; // the literal run's values before the last, as they are written
    uint64_t m_literal_count { 0 };
    ByteBuffer m_out;
};

class DeltaEncoder {
public:
    void append(int64_t value)
    {
        m_rle.append(static_cast<int64_t>(static_cast<uint64_t>(value) - static_cast<uint64_t>(m_absolute)));
        m_absolute = value;
    }
    void append_null() { m_rle.append_null(); }
    void append(std::optional<int64_t> value)
    {
        if (value)
            append(*value);
        else
            append_null();
    }
    std::span<const uint8_t> finish() { return m_rle.finish(); }
    void clear()
    {
        m_rle.clear();
        m_absolute = 0;
    }

private:
    RleEncoder<int64_t> m_rle;
    int64_t m_absolute { 0 };
};

class BooleanEncoder {
public:
    void append(bool value)
    {
        if (value == m_last) {
            ++m_count;
        } else {
            m_out.put_uleb(m_count);
            m_last = value;
            m_count = 1;
        }
    }
    std::span<const uint8_t> finish()
    {
        if (m_count > 0)
            m_out.put_uleb(m_count);
        m_count = 0;
        m_last = false;
        return m_out.bytes();
    }
    void clear()
    {
        m_count = 0;
        m_last = false;
        m_out.clear();
    }

private:
    bool m_last { false };
    uint64_t m_count { 0 };
    ByteBuffer m_out;
};

class ValueEncoder {
public:
    // Nulls and booleans have no raw bytes: their type code alone is the metadata.
    void append(ScalarValue const& value)
    {
        switch (value.kind()) {
        case ScalarValue::Kind::Null:
            m_meta.append(uint64_t(ValueType::Null));
            return;
        case ScalarValue::Kind::Boolean:
            m_meta.append(uint64_t(*value.as_bool() ? ValueType::True : ValueType::False));
            return;
        default:
            append_with_bytes(value);
        }
    }
    // The raw bytes of a value with an explicit type code (change "extra" bytes use Bytes).
    void append_raw(uint8_t type_code, std::span<const uint8_t> bytes)
    {
        m_meta.append(static_cast<uint64_t>(bytes.size()) << 4 | type_code);
        m_raw.append(bytes);
    }
    std::span<const uint8_t> finish_meta() { return m_meta.finish(); }
    std::span<const uint8_t> finish_raw() { return m_raw.bytes(); }
    void clear()
    {
        m_meta.clear();
        m_raw.clear();
    }

private:
    void append_with_bytes(ScalarValue const& value);

    RleEncoder<uint64_t> m_meta;
    ByteBuffer m_raw;
};

}
