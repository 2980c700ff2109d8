#pragma once

#include "automerge/Error.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace automerge::storage {

// Raw deflate (zlib windowBits -15), as the format stores large columns and compressed
// change chunks.
std::vector<uint8_t> deflate_raw(std::span<const uint8_t> bytes);

// Inflates raw deflate data, never producing more than `budget` bytes in total: the budget is
// shared by every inflate of one load and shrinks by what each produces, so a deflate bomb
// stops at the bound instead of exhausting memory. `what` names the data for errors.
ErrorOr<std::vector<uint8_t>> inflate_raw(std::span<const uint8_t> bytes, size_t& budget, std::string_view what);

// Inflated bytes in storage that is never zero-filled before inflate writes it: a large column
// is inflated into room guessed from its compressed size, and the pages it does not use are
// never touched.
class InflatedBytes {
public:
    InflatedBytes() = default;
    InflatedBytes(std::unique_ptr<uint8_t[]> data, size_t size)
        : m_data(std::move(data))
        , m_size(size)
    {
    }
    std::span<const uint8_t> bytes() const { return { m_data.get(), m_size }; }

private:
    std::unique_ptr<uint8_t[]> m_data;
    size_t m_size { 0 };
};

// What a load may still inflate, shared by the columns it inflates side by side: each takes the
// bytes it produces as it goes, so that together they never pass the bound.
class InflateBudget {
public:
    explicit InflateBudget(size_t bytes)
        : m_left(bytes)
    {
    }
    size_t left() const { return m_left.load(std::memory_order_relaxed); }
    // Takes `bytes` from what is left; false, taking nothing, when fewer are left.
    bool take(size_t bytes)
    {
        size_t left = m_left.load(std::memory_order_relaxed);
        do {
            if (bytes > left)
                return false;
        } while (!m_left.compare_exchange_weak(left, left - bytes, std::memory_order_relaxed));
        return true;
    }

private:
    std::atomic<size_t> m_left;
};

// inflate_raw into InflatedBytes.
ErrorOr<InflatedBytes> inflate_raw_bytes(std::span<const uint8_t> bytes, InflateBudget& budget, std::string_view what);

}
