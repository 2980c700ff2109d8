#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace automerge::storage {

// A deflated column inflated by one thread into room of the size its length column announces,
// while other threads read what is in place so far: they wait for the bytes they need, and may
// read the room only up to what wait_for() allowed.
class StreamedColumn {
public:
    // Room for `deflated` (which must outlive this), expected to inflate to exactly `size` bytes.
    StreamedColumn(std::span<const uint8_t> deflated, size_t size);
    StreamedColumn(StreamedColumn const&) = delete;
    StreamedColumn& operator=(StreamedColumn const&) = delete;

    // Inflates the column, telling the readers how far it got after each `step_size` bytes;
    // called once, and never waits on them.
    void inflate();
    // Often enough for a reader to follow closely, seldom enough that waking one costs little.
    static constexpr size_t step_size = 64 * 1024;

    // The room: `size` bytes, of which the first wait_for() allowed may be read.
    std::span<const uint8_t> bytes() const { return std::span<const uint8_t>(m_room.get(), m_size); }
    size_t size() const { return m_size; }

    // Waits until the first `end` bytes are in place; false once the inflate has failed, or the
    // stream turned out other than `size` bytes long.
    bool wait_for(size_t end) const;
    // Once inflate() has returned: whether it gave exactly `size` bytes.
    bool complete() const;

private:
    void publish(uint64_t progress);

    // Bytes in place, with `failed` set once the inflate failed.
    static constexpr uint64_t failed = uint64_t(1) << 63;

    std::span<const uint8_t> m_deflated;
    std::unique_ptr<uint8_t[]> m_room;
    size_t m_size;
    mutable std::atomic<uint64_t> m_progress { 0 };
};

}
