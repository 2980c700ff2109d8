#include "kaso/media/FrameSlot.h"

#include <algorithm>
#include <utility>

#include "kaso/media/GstApi.h"
#include "kaso/platform/Log.h"

namespace kaso::media {

namespace {

// Keeps the sample and its mapping alive for as long as any holder of the frame needs the bytes.
struct MappedSample {
    GstSample* sample { nullptr };
    GstVideoFrame mapping {};
    bool is_mapped { false };
    VideoFrame frame;

    MappedSample() = default;
    MappedSample(MappedSample const&) = delete;
    MappedSample& operator=(MappedSample const&) = delete;
    ~MappedSample()
    {
        if (is_mapped)
            gst().video_frame_unmap(&mapping);
        gst().unref(sample);
    }
};

VideoPlane plane_of(GstVideoFrame const& mapping, guint plane)
{
    return {
        .data = static_cast<uint8_t const*>(GST_VIDEO_FRAME_PLANE_DATA(&mapping, plane)),
        .stride = static_cast<uint32_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&mapping, plane)),
    };
}

// Standard-definition pictures use BT.601 and high-definition ones BT.709, which is also what
// GStreamer assumes for a stream that does not say.
YuvMatrix yuv_matrix(GstVideoColorMatrix matrix)
{
    switch (matrix) {
    case GST_VIDEO_COLOR_MATRIX_BT601:
    case GST_VIDEO_COLOR_MATRIX_FCC:
        return YuvMatrix::Bt601;
    case GST_VIDEO_COLOR_MATRIX_BT2020:
        return YuvMatrix::Bt2020;
    default:
        return YuvMatrix::Bt709;
    }
}

// The stored size with non-square pixels made square, by widening (or, for tall pixels,
// heightening) the picture, never shrinking it; at least one pixel each way.
std::pair<uint32_t, uint32_t> display_size(uint32_t width, uint32_t height, int par_n, int par_d)
{
    if (par_n <= 0 || par_d <= 0 || par_n == par_d)
        return { width, height };
    auto scaled = [](uint64_t value, uint64_t numerator, uint64_t denominator) {
        return static_cast<uint32_t>(std::clamp<uint64_t>((value * numerator + denominator / 2) / denominator, 1, 16384));
    };
    if (par_n > par_d)
        return { scaled(width, uint64_t(par_n), uint64_t(par_d)), height };
    return { width, scaled(height, uint64_t(par_d), uint64_t(par_n)) };
}

uint64_t stream_time_ms(GstSample* sample, GstBuffer* buffer)
{
    GstClockTime pts = GST_BUFFER_PTS(buffer);
    if (!GST_CLOCK_TIME_IS_VALID(pts))
        return 0;
    GstClockTime stream_time = pts;
    if (GstSegment const* segment = gst().sample_get_segment(sample); segment && segment->format == GST_FORMAT_TIME) {
        GstClockTime converted = gst().segment_to_stream_time(segment, GST_FORMAT_TIME, pts);
        if (GST_CLOCK_TIME_IS_VALID(converted))
            stream_time = converted;
    }
    return stream_time / GST_MSECOND;
}

}

void FrameSlot::store(GstSample* sample)
{
    // The reader is woken after the lock is let go, so it never waits on it when it looks.
    if (keep(sample))
        m_waker->wake();
}

bool FrameSlot::keep(GstSample* sample)
{
    GstBuffer* buffer = gst().sample_get_buffer(sample);
    GstCaps* caps = gst().sample_get_caps(sample);
    if (!buffer || !caps) {
        gst().unref(sample);
        return false;
    }

    std::lock_guard lock(m_mutex);
    if (!m_info_caps || !gst().caps_is_equal(caps, m_info_caps)) {
        if (!gst().video_info_from_caps(&m_info, caps)) {
            kaso::log::target("kaso::media")->warn("video caps not understood; picture dropped");
            gst().unref(sample);
            return false;
        }
        gst().mini_object_replace(reinterpret_cast<GstMiniObject**>(&m_info_caps), GST_MINI_OBJECT_CAST(caps));
    }

    auto mapped = std::make_shared<MappedSample>();
    mapped->sample = sample;
    if (!gst().video_frame_map(&mapped->mapping, &m_info, buffer, GST_MAP_READ)) {
        kaso::log::target("kaso::media")->warn("video buffer could not be mapped; picture dropped");
        return false;
    }
    mapped->is_mapped = true;
    auto const& mapping = mapped->mapping;

    auto* frame = &mapped->frame;
    frame->width = GST_VIDEO_FRAME_WIDTH(&mapping);
    frame->height = GST_VIDEO_FRAME_HEIGHT(&mapping);
    if (GST_VIDEO_FRAME_FORMAT(&mapping) == GST_VIDEO_FORMAT_I420) {
        frame->layout = PixelLayout::I420;
        for (guint plane = 0; plane < 3; ++plane)
            frame->planes[plane] = plane_of(mapping, plane);
        frame->matrix = yuv_matrix(m_info.colorimetry.matrix);
        frame->full_range = m_info.colorimetry.range == GST_VIDEO_COLOR_RANGE_0_255;
    } else {
        frame->layout = PixelLayout::Xrgb32;
        frame->planes[0] = plane_of(mapping, 0);
    }
    frame->stride = frame->planes[0].stride;
    auto [display_width, display_height] = display_size(frame->width, frame->height, GST_VIDEO_INFO_PAR_N(&m_info), GST_VIDEO_INFO_PAR_D(&m_info));
    frame->display_width = display_width;
    frame->display_height = display_height;
    frame->pts_ms = stream_time_ms(sample, buffer);
    frame->serial = m_count.load(std::memory_order_relaxed) + 1;
    // The planes lie in the one mapped buffer (the sink asks for no other layout).
    frame->bytes = std::span<uint8_t const>(static_cast<uint8_t const*>(mapping.map[0].data), mapping.map[0].size);

    m_latest = TaggedFrame {
        .frame = std::shared_ptr<VideoFrame const>(mapped, &mapped->frame),
        .flush_seqnum = m_flush_seqnum.load(std::memory_order_acquire),
        .segment_seqnum = m_segment_seqnum.load(std::memory_order_acquire),
    };
    m_count.fetch_add(1, std::memory_order_release);
    return true;
}

FrameSlot::~FrameSlot()
{
    if (m_info_caps)
        gst().unref(m_info_caps);
}

TaggedFrame FrameSlot::latest() const
{
    std::lock_guard lock(m_mutex);
    return m_latest;
}

}
