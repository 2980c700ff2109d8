#pragma once

#include "automerge/Error.h"
#include "automerge/storage/Reader.h"
#include "automerge/storage/ValueForm.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace automerge::storage {

// Column readers, the inverse of Encoders.h, made for the many small reads of a load: a value
// that continues a run costs an inline test and a copy, and nothing is returned through an
// ErrorOr. A fault (a truncated number, an empty null run, invalid UTF-8) is kept in the `Fault`
// the cursors share, the first one only, and the faulted cursor reads nulls from then on: the
// reader of a row checks the fault before it acts on what it read.
//
// Each `next` gives false for a null, and for a column that has run out (an omitted column runs
// out at once); `more()` tells the two apart. Runs are never expanded into memory.

using Fault = std::optional<Error>;

class ColumnCursor {
public:
    // Whether values are left (a run not read to its end, or bytes not read yet).
    bool more() const { return m_remaining != 0 || m_at != m_end; }

protected:
    ColumnCursor(std::span<const uint8_t> bytes, std::string_view what, Fault& fault)
        : m_at(bytes.data())
        , m_end(bytes.data() + bytes.size())
        , m_what(what)
        , m_fault(&fault)
    {
    }

    // The first fault is kept; this column reads nulls from now on.
    void fail(Error error);

    [[gnu::always_inline]] uint64_t uleb()
    {
        if (m_at != m_end && *m_at < 0x80) [[likely]]
            return *m_at++;
        return uleb_slow();
    }
    [[gnu::always_inline]] int64_t sleb()
    {
        if (m_at != m_end && *m_at < 0x80) [[likely]] {
            uint8_t byte = *m_at++;
            return (byte & 0x40) ? static_cast<int64_t>(byte) - 0x80 : byte;
        }
        return sleb_slow();
    }
    std::string_view utf8();
    // Passes over a length-prefixed text without checking it.
    void skip_text();

    // A run header: (count > 0, value), (count < 0, literals...), (0, null count).
    enum class Kind : uint8_t { Run, Literal, Nulls };
    // Reads the next run header into m_kind and m_remaining; false at the end or on a fault.
    bool next_header();

    uint8_t const* m_at;
    uint8_t const* m_end;
    std::string_view m_what;
    Fault* m_fault;
    uint64_t m_remaining { 0 };
    Kind m_kind { Kind::Nulls };

private:
    uint64_t uleb_slow();
    int64_t sleb_slow();
};

template<typename T>
class RleCursor : public ColumnCursor {
public:
    RleCursor(std::span<const uint8_t> bytes, std::string_view what, Fault& fault)
        : ColumnCursor(bytes, what, fault)
    {
    }

    [[gnu::always_inline]] bool next(T& out)
    {
        if (m_remaining == 0) [[unlikely]] {
            if (!next_header())
                return false;
            if (m_kind == Kind::Run)
                m_value = read();
        }
        --m_remaining;
        if (m_kind == Kind::Run) {
            out = m_value;
            return true;
        }
        if (m_kind == Kind::Nulls)
            return false;
        out = read();
        return true;
    }

    // Passes over up to `count` values (nulls included) as next() would read them, stopping
    // where the column runs out or faults; literal text is not checked, since whoever reads
    // those rows checks it. Returns the sum of the numbers passed over, nulls adding nothing
    // (wrapping, as a delta column adds).
    uint64_t skip(uint64_t count)
    {
        uint64_t sum = 0;
        while (count > 0 && !*m_fault) {
            if (m_remaining == 0) {
                if (!next_header())
                    break;
                if (m_kind == Kind::Run)
                    m_value = read();
                if (*m_fault)
                    break;
            }
            uint64_t taken = std::min(count, m_remaining);
            if (m_kind == Kind::Run) {
                if constexpr (!std::is_same_v<T, std::string_view>)
                    sum += static_cast<uint64_t>(m_value) * taken;
            } else if (m_kind == Kind::Literal) {
                for (uint64_t i = 0; i < taken && !*m_fault; ++i) {
                    if constexpr (std::is_same_v<T, std::string_view>)
                        skip_text();
                    else
                        sum += static_cast<uint64_t>(read());
                }
                if (*m_fault)
                    break;
            }
            m_remaining -= taken;
            count -= taken;
        }
        return sum;
    }

private:
    [[gnu::always_inline]] T read()
    {
        if constexpr (std::is_same_v<T, uint64_t>)
            return uleb();
        else if constexpr (std::is_same_v<T, int64_t>)
            return sleb();
        else
            return utf8();
    }

    T m_value {};
};

class DeltaCursor {
public:
    DeltaCursor(std::span<const uint8_t> bytes, std::string_view what, Fault& fault)
        : m_deltas(bytes, what, fault)
    {
    }

    [[gnu::always_inline]] bool next(int64_t& out)
    {
        int64_t delta;
        if (!m_deltas.next(delta))
            return false;
        m_absolute = static_cast<int64_t>(static_cast<uint64_t>(m_absolute) + static_cast<uint64_t>(delta));
        out = m_absolute;
        return true;
    }
    bool more() const { return m_deltas.more(); }
    // Passes over up to `count` values, keeping the running value next() would have.
    void skip(uint64_t count) { m_absolute = static_cast<int64_t>(static_cast<uint64_t>(m_absolute) + m_deltas.skip(count)); }

private:
    RleCursor<int64_t> m_deltas;
    int64_t m_absolute { 0 };
};

// Alternating run lengths, starting with false.
class BooleanCursor : public ColumnCursor {
public:
    BooleanCursor(std::span<const uint8_t> bytes, std::string_view what, Fault& fault)
        : ColumnCursor(bytes, what, fault)
    {
    }

    // Whether a value is left: runs of length zero at the end hold none.
    bool more() const;

    // False once the column has run out, as for a false value.
    [[gnu::always_inline]] bool next(bool& out)
    {
        while (m_remaining == 0) {
            if (m_at == m_end)
                return false;
            if (m_started)
                m_value = !m_value;
            m_started = true;
            // A zero run is only canonical first (a column starting with true); allow it there.
            m_remaining = uleb();
        }
        --m_remaining;
        out = m_value;
        return true;
    }

    // Passes over up to `count` values.
    void skip(uint64_t count)
    {
        while (count > 0) {
            while (m_remaining == 0) {
                if (m_at == m_end)
                    return;
                if (m_started)
                    m_value = !m_value;
                m_started = true;
                m_remaining = uleb();
            }
            uint64_t taken = std::min(count, m_remaining);
            m_remaining -= taken;
            count -= taken;
        }
    }

private:
    bool m_value { false };
    bool m_started { false };
};

// The value metadata column with its raw column. Every value has metadata (a null value is type
// 0), so a null in the metadata column is a fault.
class ValueCursor {
public:
    ValueCursor(std::span<const uint8_t> meta, std::span<const uint8_t> raw, std::string_view what, Fault& fault)
        : m_meta(meta, what, fault)
        , m_at(raw.data())
        , m_end(raw.data() + raw.size())
        , m_what(what)
        , m_fault(&fault)
    {
    }

    // The next value, checked, its numbers in their shortest form; its bytes borrow the raw
    // column or `scratch`. False once the column has run out or on a fault.
    bool next(RawValue& out, uint8_t (&scratch)[10]);
    bool more() const { return m_meta.more() || m_at != m_end; }
    // Passes over up to `count` values without checking them.
    void skip(uint64_t count);
    // From now on strings are not checked for UTF-8 (their bytes may not be in place yet): the
    // caller checks them later.
    void defer_text_checks() { m_defer_text = true; }

private:
    void fail(Error error);

    RleCursor<uint64_t> m_meta;
    uint8_t const* m_at;
    uint8_t const* m_end;
    std::string_view m_what;
    Fault* m_fault;
    bool m_defer_text { false };
};

// How many values an RLE column of uLEB numbers holds, counting no further than `limit` (for
// reserving room: a malformed column just counts as shorter).
uint64_t count_values(std::span<const uint8_t> column, uint64_t limit);

// Fails when a cursor still holds values: `what` holds more values than its rows use.
template<typename Cursor>
ErrorOr<void> expect_no_more(Cursor const& cursor, std::string_view what)
{
    if (cursor.more())
        return make_error(ErrorCode::Corrupt, std::string(what) + " holds more values than its rows use (invalid load length)");
    return {};
}

}
