#pragma once

// Internal to kaso/media: GStreamer's one-time loading and start-up, and element look-ups.

#include <initializer_list>
#include <string_view>

#include "kaso/platform/Error.h"

namespace kaso::media::gst_runtime {

// Loads GStreamer's libraries and starts it, once per process (thread-safe); later calls return
// the first outcome. Until it has succeeded, no GStreamer function may be called (GstApi.h).
ErrorOr<void> ensure_started();

// Starts GStreamer and checks that every named element can be made; the error names the first
// element that is missing.
ErrorOr<void> require_elements(std::initializer_list<std::string_view> names);

}
