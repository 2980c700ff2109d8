/*
 * Loads GStreamer's three libraries at run time with dlopen, fills the shared function table by
 * looking up each listed function by name, and starts GStreamer once per process. `ensure_started`
 * does the loading and the start under a once flag and keeps the outcome, so every later caller on
 * any thread gets the first result, whether it was a success or a failure. `require_elements`
 * calls it first, so no factory look-up ever runs against an empty table.
 */
#include "kaso/media/GstRuntime.h"

#include <dlfcn.h>

#include <iterator>
#include <mutex>
#include <string>
#include <type_traits>

#include "kaso/media/GstApi.h"
#include "kaso/platform/Log.h"

namespace kaso::media {

namespace {

GstApi s_api; // filled once, by ensure_started, before anyone may read it

// The libraries the table's functions come from, each found by the name it is installed under.
constexpr char const* gst_libraries[] = { "libgstreamer-1.0.so.0", "libgstapp-1.0.so.0", "libgstvideo-1.0.so.0" };

// Loads the libraries (never unloaded: GStreamer keeps threads and types for the process's
// life) and fills the table; an error names what is missing.
ErrorOr<void> load_api()
{
    // Stops at the first library that cannot be opened; those opened before it stay loaded, as
    // every loaded library does.
    void* handles[std::size(gst_libraries)] = {};
    for (std::size_t i = 0; i < std::size(gst_libraries); ++i) {
        handles[i] = dlopen(gst_libraries[i], RTLD_NOW | RTLD_LOCAL);
        if (!handles[i]) {
            // dlerror usually names the file and the cause; the library's own name is the fallback
            // when it gives nothing.
            char const* why = dlerror();
            return std::unexpected(Error::format("{}", why ? why : gst_libraries[i]));
        }
    }
    // The first library that exports the name wins. The cast is to the pointer's declared type,
    // which was taken from the function's own declaration.
    auto bind = [&](auto& function, char const* name) -> ErrorOr<void> {
        for (void* handle : handles)
            if (void* symbol = dlsym(handle, name)) {
                function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(symbol);
                return {};
            }
        return std::unexpected(Error::format("none of its libraries has {}", name));
    };
// Each listed name becomes a look-up of "gst_" plus that name; the first one that is missing ends
// the load with its error.
#define KASO_GST_BIND(name) TRY(bind(s_api.name, "gst_" #name));
    KASO_GST_FUNCTIONS(KASO_GST_BIND)
#undef KASO_GST_BIND
    return {};
}

}

GstApi const& gst() { return s_api; }

namespace gst_runtime {

ErrorOr<void> ensure_started()
{
    static std::once_flag s_once;
    // A default-made outcome is a success; only the failure paths below assign to it.
    static ErrorOr<void> s_outcome;
    std::call_once(s_once, [] {
        if (auto loaded = load_api(); !loaded) {
            s_outcome = std::unexpected(Error::format("MediaEngine: GStreamer could not be loaded: {}", loaded.error().message));
            return;
        }
        GError* error = nullptr;
        if (s_api.init_check(nullptr, nullptr, &error)) {
            gchar* version = s_api.version_string();
            kaso::log::target("kaso::media")->debug("GStreamer started version={}", version);
            g_free(version);
            return;
        }
        // The error may be null, and its message is copied before the error is freed.
        std::string message = error ? error->message : "unknown reason";
        if (error)
            g_error_free(error);
        s_outcome = std::unexpected(Error::format("MediaEngine: GStreamer could not start: {}", message));
    });
    return s_outcome;
}

ErrorOr<void> require_elements(std::initializer_list<std::string_view> names)
{
    TRY(ensure_started());
    for (auto name : names) {
        std::string element(name);
        // A found factory is a reference that is let go at once: only its existence is checked.
        // The loop returns on the first missing name.
        GstElementFactory* factory = s_api.element_factory_find(element.c_str());
        if (!factory)
            return std::unexpected(Error::format("MediaEngine: the GStreamer element \"{}\" is not installed", element));
        s_api.object_unref(factory);
    }
    return {};
}

}

}
