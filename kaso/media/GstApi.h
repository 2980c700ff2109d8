#pragma once

// Internal to kaso/media: GStreamer's functions, reached through a table that is filled when
// GStreamer is first started (gst_runtime::ensure_started), not linked into the program.
//
// GStreamer and what it brings (its base, app and video libraries, liborc, the unwinding and
// ELF libraries it links) are nine libraries and over a megabyte resident. A window that plays
// nothing never needs them, and loading them with the program holds up its first frame. So the
// program is not linked to them: the sources of this folder call GStreamer through this table,
// and the linker refuses any call that bypasses it. The header's inline helpers (gst_caps_unref
// and the like) call library functions too, so they are not used; `unref` below stands in for
// them.

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

namespace kaso::media {

// Every function called, without its "gst_" prefix.
#define KASO_GST_FUNCTIONS(F)                                                                                              \
    F(init_check) F(version_string) F(element_factory_find) F(element_factory_make) F(object_ref_sink) F(object_unref)      \
    F(mini_object_unref) F(mini_object_replace) F(fraction_get_type) F(bin_new) F(bin_add) F(bin_recalculate_latency)        \
    F(pipeline_new) F(ghost_pad_new) F(element_add_pad) F(element_link) F(element_get_static_pad) F(element_get_bus)         \
    F(element_set_state) F(element_get_state) F(element_send_event) F(element_query_position) F(element_query_duration)       \
    F(pad_add_probe) F(caps_from_string) F(caps_new_simple) F(caps_is_equal) F(bus_pop) F(bus_set_sync_handler)             \
    F(event_new_seek) F(event_get_seqnum) F(message_parse_error) F(message_parse_warning) F(message_parse_buffering)         \
    F(message_parse_state_changed) F(sample_get_buffer) F(sample_get_caps) F(sample_get_segment) F(segment_to_stream_time)   \
    F(app_sink_set_callbacks) F(app_sink_pull_sample) F(app_sink_pull_preroll) F(video_info_from_caps) F(video_frame_map)    \
    F(video_frame_unmap)

struct GstApi {
#define KASO_GST_POINTER(name) decltype(&::gst_##name) name { nullptr };
    KASO_GST_FUNCTIONS(KASO_GST_POINTER)
#undef KASO_GST_POINTER

    // What the header's inline unref functions do.
    void unref(GstCaps* caps) const { mini_object_unref(GST_MINI_OBJECT_CAST(caps)); }
    void unref(GstSample* sample) const { mini_object_unref(GST_MINI_OBJECT_CAST(sample)); }
    void unref(GstMessage* message) const { mini_object_unref(GST_MINI_OBJECT_CAST(message)); }
};

// The table; only once gst_runtime::ensure_started() has succeeded, which fills it.
GstApi const& gst();

}
