/*
 * One thread inflates a raw deflate stream into a buffer of the announced size, step_size bytes at
 * a time, and after each step publishes the byte count through m_progress. Readers block in
 * wait_for() on that atomic until the bytes they need are in place. A failure publishes the count
 * with the top bit set, which makes every later wait_for() and complete() return false.
 */
#include "automerge/storage/StreamedColumn.h"

#include <algorithm>
#include <zlib.h>

namespace automerge::storage {

StreamedColumn::StreamedColumn(std::span<const uint8_t> deflated, size_t size)
    : m_deflated(deflated)
    , m_room(new uint8_t[std::max<size_t>(size, 1)])
    , m_size(size)
{
}

void StreamedColumn::publish(uint64_t progress)
{
    // This release store pairs with the acquire loads in wait_for(), so a reader that sees a count
    // also sees the bytes below it.
    m_progress.store(progress, std::memory_order_release);
    m_progress.notify_all();
}

void StreamedColumn::inflate()
{
    z_stream stream {};
    // Negative window bits select raw deflate, with no zlib header or trailer.
    if (inflateInit2(&stream, -15) != Z_OK) {
        publish(failed);
        return;
    }
    stream.next_in = const_cast<Bytef*>(m_deflated.data());
    stream.avail_in = static_cast<uInt>(m_deflated.size());
    size_t used = 0;
    int result = Z_OK;
    while (result != Z_STREAM_END && used < m_size) {
        size_t room = std::min(step_size, m_size - used);
        stream.next_out = m_room.get() + used;
        stream.avail_out = static_cast<uInt>(room);
        result = ::inflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END)
            break;
        size_t produced = room - stream.avail_out;
        // Room was left, yet nothing was produced and the stream did not end, so the input ran
        // out.
        if (produced == 0 && result == Z_OK) {
            result = Z_DATA_ERROR; // the input ran out before the stream ended
            break;
        }
        used += produced;
        publish(used);
    }
    // With the room full, the stream must end there: one byte of room more tells.
    if (result == Z_OK && used == m_size) {
        uint8_t extra = 0;
        stream.next_out = &extra;
        stream.avail_out = 1;
        result = ::inflate(&stream, Z_NO_FLUSH);
        if (stream.avail_out == 0)
            result = Z_DATA_ERROR;
    }
    // Input left over after the end of the stream also counts as a failure.
    bool whole = result == Z_STREAM_END && used == m_size && stream.avail_in == 0;
    inflateEnd(&stream);
    if (!whole)
        publish(failed | used);
}

bool StreamedColumn::wait_for(size_t end) const
{
    for (;;) {
        uint64_t progress = m_progress.load(std::memory_order_acquire);
        if (progress & failed)
            return false;
        if (progress >= end)
            return true;
        // Sleeps until m_progress differs from the value just seen, then checks again.
        m_progress.wait(progress, std::memory_order_acquire);
    }
}

bool StreamedColumn::complete() const
{
    // For size 0 nothing is published on success, and the initial 0 reads as complete.
    return m_progress.load(std::memory_order_acquire) == m_size;
}

}
