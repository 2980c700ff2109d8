/*
 * Reads storage columns through cursors over byte spans, without returning errors. ColumnCursor
 * keeps the read position, the column name for messages and a pointer to the Fault that all of a
 * load's cursors share. The run-length, boolean and value cursors build on its LEB128, text and
 * run-header reads. A failed read records only the first error and moves the cursor to its end, so
 * every later read gives false.
 */
#include "automerge/storage/columns/Cursors.h"

namespace automerge::storage {

// Nulls count as values too: the result of next() is discarded, so only the limit, a run-out
// column or a fault ends the loop. The local Fault keeps a malformed column from touching any
// load's fault.
uint64_t count_values(std::span<const uint8_t> column, uint64_t limit)
{
    Fault fault;
    RleCursor<uint64_t> counting(column, "counting", fault);
    uint64_t count = 0;
    uint64_t ignored = 0;
    while (count < limit && counting.more()) {
        (void)counting.next(ignored);
        if (fault)
            break;
        ++count;
    }
    return count;
}

void ColumnCursor::fail(Error error)
{
    if (!*m_fault)
        *m_fault = std::move(error);
    // Jumping to the end and clearing the run makes more() false, so every later next() reads as
    // run out.
    m_at = m_end;
    m_remaining = 0;
}

uint64_t ColumnCursor::uleb_slow()
{
    // Multi-byte or truncated numbers go to Reader over the unread bytes, and the cursor advances
    // by what it consumed; a failure returns 0 after fail().
    Reader reader(std::span<const uint8_t>(m_at, m_end));
    auto value = reader.uleb(m_what);
    if (!value) {
        fail(std::move(value.error()));
        return 0;
    }
    m_at += reader.offset();
    return *value;
}

int64_t ColumnCursor::sleb_slow()
{
    Reader reader(std::span<const uint8_t>(m_at, m_end));
    auto value = reader.sleb(m_what);
    if (!value) {
        fail(std::move(value.error()));
        return 0;
    }
    m_at += reader.offset();
    return *value;
}

std::string_view ColumnCursor::utf8()
{
    // A short length and ASCII text are checked here; anything else the way Reader does.
    if (m_at != m_end && *m_at < 0x80) {
        size_t length = *m_at;
        // The length byte and `length` text bytes must both fit: with bytes {3, 'a', 'b', 'c'}, 3
        // is less than 4, so the whole text is taken.
        if (length < static_cast<size_t>(m_end - m_at)) {
            auto const* text = m_at + 1;
            uint8_t any = 0;
            for (size_t i = 0; i < length; ++i)
                any |= text[i];
            // OR-ing the bytes shows whether any has its high bit set; if so the text is not plain
            // ASCII and Reader checks it as UTF-8.
            if (!(any & 0x80)) {
                m_at = text + length;
                return std::string_view(reinterpret_cast<char const*>(text), length);
            }
        }
    }
    Reader reader(std::span<const uint8_t>(m_at, m_end));
    auto text = reader.utf8_view(m_what);
    if (!text) {
        fail(std::move(text.error()));
        return {};
    }
    m_at += reader.offset();
    return *text;
}

void ColumnCursor::skip_text()
{
    uint64_t length = uleb();
    if (*m_fault)
        return;
    // The length is compared after its prefix is consumed, so a text that ends exactly at the
    // column end is accepted.
    if (length > static_cast<uint64_t>(m_end - m_at)) {
        fail(make_error(ErrorCode::Corrupt, std::string(m_what) + ": text longer than the column").error());
        return;
    }
    m_at += length;
}

bool ColumnCursor::next_header()
{
    if (m_at == m_end)
        return false;
    int64_t count = sleb();
    if (*m_fault)
        return false;
    if (count > 0) {
        m_kind = Kind::Run;
        m_remaining = static_cast<uint64_t>(count);
    } else if (count < 0) {
        m_kind = Kind::Literal;
        // Negating through uint64_t keeps the most negative int64_t from overflowing: a header of
        // -3 gives 3 literals.
        m_remaining = uint64_t(0) - static_cast<uint64_t>(count);
    } else {
        m_kind = Kind::Nulls;
        uint64_t nulls = uleb();
        if (*m_fault)
            return false;
        if (nulls == 0) {
            fail(make_error(ErrorCode::Corrupt, std::string(m_what) + ": empty null run").error());
            return false;
        }
        m_remaining = nulls;
    }
    return true;
}

bool BooleanCursor::more() const
{
    if (m_remaining != 0)
        return true;
    // Reads ahead on a copy of the position and leaves the cursor unchanged. Zero-length runs are
    // passed over, and a length that cannot be read counts as a value left.
    Reader reader(std::span<const uint8_t>(m_at, m_end));
    while (!reader.at_end()) {
        auto length = reader.uleb(m_what);
        if (!length || *length != 0)
            return true;
    }
    return false;
}

void ValueCursor::fail(Error error)
{
    if (!*m_fault)
        *m_fault = std::move(error);
    m_at = m_end;
}

bool ValueCursor::next(RawValue& out, uint8_t (&scratch)[10])
{
    // Because more() is checked first, a false from m_meta.next below means a null or a fault, not
    // a run-out column.
    if (!m_meta.more())
        return false; // run out
    uint64_t meta = 0;
    if (!m_meta.next(meta)) {
        if (*m_fault)
            return false;
        fail(make_error(ErrorCode::Corrupt, std::string(m_what) + ": null in non-nullable column").error());
        return false;
    }
    if (*m_fault)
        return false;
    // Metadata keeps the byte length above the low four type bits: 0x35 gives length 3 and type 5.
    uint64_t length = meta >> 4;
    auto type = static_cast<uint8_t>(meta & 0xf);
    auto left = static_cast<size_t>(m_end - m_at);
    if (length > left) {
        fail(make_error(ErrorCode::Corrupt, std::string(m_what) + ": value length " + std::to_string(length) + " exceeds the raw column").error());
        return false;
    }
    std::span<const uint8_t> bytes(m_at, static_cast<size_t>(length));
    m_at += length;
    // A value of no bytes, or a number already in its shortest LEB128 form, needs no more
    // checking.
    if (length == 0 && type <= static_cast<uint8_t>(ValueType::True)) {
        out = RawValue { type, {} };
        return true;
    }
    bool is_unsigned = type == static_cast<uint8_t>(ValueType::Uleb);
    bool is_signed = type == static_cast<uint8_t>(ValueType::Sleb) || type == static_cast<uint8_t>(ValueType::Counter) || type == static_cast<uint8_t>(ValueType::Timestamp);
    if ((is_unsigned || is_signed) && is_shortest_leb(bytes, is_signed)) {
        out = RawValue { type, bytes };
        return true;
    }
    if (m_defer_text && type == static_cast<uint8_t>(ValueType::String)) {
        out = RawValue { type, bytes };
        return true;
    }
    // Every other value is checked by checked_raw_value, whose result may borrow `scratch` instead
    // of the raw column.
    auto checked = checked_raw_value(type, bytes, scratch, m_what);
    if (!checked) {
        fail(std::move(checked.error()));
        return false;
    }
    out = *checked;
    return true;
}

void ValueCursor::skip(uint64_t count)
{
    uint64_t meta = 0;
    // Only the lengths are checked: skipped bytes are never read, so bad numbers or text in them
    // raise no fault.
    for (; count > 0 && m_meta.more() && !*m_fault; --count) {
        if (!m_meta.next(meta)) {
            if (!*m_fault)
                fail(make_error(ErrorCode::Corrupt, std::string(m_what) + ": null in non-nullable column").error());
            return;
        }
        if (*m_fault)
            return;
        uint64_t length = meta >> 4;
        if (length > static_cast<uint64_t>(m_end - m_at)) {
            fail(make_error(ErrorCode::Corrupt, std::string(m_what) + ": value length exceeds the raw column").error());
            return;
        }
        m_at += length;
    }
}

}
