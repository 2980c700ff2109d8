/*
 * Parses and writes blocks of columns. A RawColumns is filled in two steps: parse_header reads the
 * count, specs and lengths and checks them against the bytes left, then take_data takes each
 * column's bytes from the reader, inflating deflated ones, sometimes on helper threads. RawColumns
 * owns the inflated buffers its spans point into, and get and has_data_outside look columns up by
 * normalized spec. ColumnWriter collects borrowed spans, deflates large ones while writing the
 * header, and writes lengths that match the data it writes afterwards.
 */
#include "automerge/storage/columns/RawColumns.h"

#include "automerge/storage/Compression.h"
#include "automerge/storage/HelperThreads.h"
#include "automerge/storage/Leb128.h"

#include <algorithm>
#include <optional>
#include <string>

namespace automerge::storage {

ErrorOr<RawColumns> RawColumns::parse_header(Reader& reader, std::string_view what)
{
    RawColumns columns;
    columns.m_what = what;
    // Each column header takes at least two bytes.
    auto count = TRY(reader.count(what, reader.remaining() / 2));
    columns.m_columns.reserve(static_cast<size_t>(count));
    // Lengths are checked one by one and then as a sum: with 10 bytes left, lengths 6 and 6 each
    // pass but their total of 12 fails.
    uint64_t total = 0;
    for (uint64_t i = 0; i < count; ++i) {
        auto spec = TRY(reader.uleb(what));
        // The spec must fit the 32-bit ColumnHeader.
        if (spec > 0xffffffffu)
            return make_error(ErrorCode::Corrupt, std::string(what) + ": column spec out of range");
        auto length = TRY(reader.uleb(what));
        ColumnHeader column_spec { static_cast<uint32_t>(spec) };
        // Comparing normalized specs rejects duplicates as well as descending order, so each
        // normalized spec names at most one column.
        if (!columns.m_columns.empty() && columns.m_columns.back().spec.normalized() >= column_spec.normalized())
            return make_error(ErrorCode::Corrupt, std::string(what) + ": columns out of order");
        if (length > reader.remaining())
            return make_error(ErrorCode::Corrupt, std::string(what) + ": column length " + std::to_string(length) + " exceeds the bytes left");
        total += length;
        columns.m_columns.push_back({ column_spec, length, {} });
    }
    if (total > reader.remaining())
        return make_error(ErrorCode::Corrupt, std::string(what) + ": column lengths exceed the bytes left");
    return columns;
}

ErrorOr<void> RawColumns::take_data(Reader& reader, size_t& inflate_budget, std::optional<ColumnHeader> keep_deflated)
{
    std::vector<size_t> deflated;
    size_t deflated_bytes = 0;
    m_kept.reset();
    for (size_t index = 0; index < m_columns.size(); ++index) {
        auto& column = m_columns[index];
        // Every column's bytes are taken in header order, the kept one included, so the reader
        // ends past the whole block.
        column.data = TRY(reader.take(static_cast<size_t>(column.length), m_what));
        if (column.spec.deflated() && keep_deflated && column.spec.normalized() == keep_deflated->normalized()) {
            m_kept = index;
            continue;
        }
        if (column.spec.deflated()) {
            deflated.push_back(index);
            deflated_bytes += column.data.size();
        }
    }
    // Each column is a deflate stream of its own: with enough of them to inflate, they are
    // inflated side by side on the helper threads. Faults are reported in column order.
    InflateBudget budget(inflate_budget);
    std::vector<std::optional<ErrorOr<InflatedBytes>>> inflated(deflated.size());
    auto inflate = [&](size_t k) { inflated[k].emplace(inflate_raw_bytes(m_columns[deflated[k]].data, budget, m_what)); };
    // Inflation runs in parallel only for two or more columns totalling at least
    // parallel_inflate_min_bytes. Otherwise it runs in order and stops at the first fault, leaving
    // the later slots empty.
    if (deflated.size() > 1 && deflated_bytes >= parallel_inflate_min_bytes) {
        storage::run_on_helpers(deflated.size(), inflate);
    } else {
        for (size_t k = 0; k < deflated.size(); ++k) {
            inflate(k);
            if (!*inflated[k])
                break;
        }
    }
    // The shared budget gets back what this block did not use.
    inflate_budget = budget.left();
    m_inflated.reserve(deflated.size());
    for (size_t k = 0; k < deflated.size(); ++k) {
        // Results are unwrapped in column order, so the earliest fault is returned. On the
        // sequential path the loop returns at the failing slot before it reaches the empty slots
        // after it.
        m_inflated.push_back(TRY(std::move(*inflated[k])));
        m_columns[deflated[k]].data = m_inflated.back().bytes();
    }
    return {};
}

std::optional<RawColumns::Stored> RawColumns::stored(Reader const& reader, ColumnHeader spec) const
{
    // The lengths may not fit in what is left (take_data() says so): then nothing is stored.
    auto rest = reader.rest();
    size_t offset = 0;
    for (auto const& column : m_columns) {
        // Offsets follow the header's order and lengths, and a column that would run past the rest
        // ends the search.
        if (column.length > rest.size() - offset)
            return std::nullopt;
        if (column.spec.normalized() == spec.normalized())
            return Stored { column.spec, rest.subspan(offset, static_cast<size_t>(column.length)) };
        offset += static_cast<size_t>(column.length);
    }
    return std::nullopt;
}

std::span<const uint8_t> RawColumns::kept_deflated() const
{
    return m_kept ? m_columns[*m_kept].data : std::span<const uint8_t> {};
}

void RawColumns::replace_kept(std::span<const uint8_t> data)
{
    if (m_kept)
        m_columns[*m_kept].data = data;
    // Clearing m_kept makes kept_deflated() return empty afterwards.
    m_kept.reset();
}

std::span<const uint8_t> RawColumns::get(ColumnHeader spec) const
{
    for (auto const& column : m_columns) {
        if (column.spec.normalized() == spec.normalized())
            return column.data;
    }
    return {};
}

bool RawColumns::has_data_outside(std::span<const ColumnHeader> known) const
{
    for (auto const& column : m_columns) {
        // Columns with no data don't count, whatever their spec.
        if (column.data.empty())
            continue;
        bool found = std::ranges::any_of(known, [&](ColumnHeader spec) { return spec.normalized() == column.spec.normalized(); });
        if (!found)
            return true;
    }
    return false;
}

void ColumnWriter::add(ColumnHeader spec, std::span<const uint8_t> data)
{
    // Empty data is dropped, so a column nothing was written to appears in neither the header nor
    // the data.
    if (!data.empty() && m_count < std::size(m_columns))
        m_columns[m_count++] = Column { spec, data };
}

void ColumnWriter::write_header(std::vector<uint8_t>& out, size_t deflate_threshold)
{
    // A threshold of 0 deflates nothing. Deflated copies are owned by m_deflated, and the column's
    // span and spec are switched to them and to the deflate flag.
    if (deflate_threshold > 0) {
        m_deflated.reserve(m_count);
        for (size_t i = 0; i < m_count; ++i) {
            auto& column = m_columns[i];
            if (column.data.size() >= deflate_threshold) {
                m_deflated.push_back(deflate_raw(column.data));
                column.data = m_deflated.back();
                column.spec = column.spec.with_deflate();
            }
        }
    }
    // Lengths are taken after deflating, so they match what write_data writes.
    write_uleb(out, m_count);
    for (size_t i = 0; i < m_count; ++i) {
        write_uleb(out, m_columns[i].spec.raw);
        write_uleb(out, m_columns[i].data.size());
    }
}

size_t ColumnWriter::data_size() const
{
    size_t size = 0;
    for (size_t i = 0; i < m_count; ++i)
        size += m_columns[i].data.size();
    return size;
}

void ColumnWriter::write_data(std::vector<uint8_t>& out)
{
    out.reserve(out.size() + data_size());
    for (size_t i = 0; i < m_count; ++i)
        out.insert(out.end(), m_columns[i].data.begin(), m_columns[i].data.end());
}

void ColumnWriter::write(std::vector<uint8_t>& out, size_t deflate_threshold)
{
    write_header(out, deflate_threshold);
    write_data(out);
}

}
