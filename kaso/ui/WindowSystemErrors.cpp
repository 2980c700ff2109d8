#include "kaso/ui/WindowSystemErrors.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <cstdlib>
#include <cstring>

#include "kaso/platform/Log.h"

namespace kaso::ui {

namespace {

// Runs inside Xlib with its display locked: it makes no Xlib call, only logs.
int log_protocol_error(Display*, XErrorEvent* error)
{
    kaso::log::target("kaso::window")->warn("window system refused a request error={} request={}.{} resource={:#x}", int(error->error_code),
        int(error->request_code), int(error->minor_code), error->resourceid);
    return 0;
}

}

void survive_window_system_errors()
{
    // SDL keeps the handler it finds when it starts and puts it back when it shuts down, before it
    // closes its connections, and an error still on its way is read as a connection closes: a
    // wake-up SDL sent on its second connection, which the server can take after it has
    // destroyed the window at the first's request, or a late clipboard answer. So
    // the handler goes in first, and SDL's own, which restores display modes after an error,
    // hands every error on to it.
    char const* driver = std::getenv("SDL_VIDEODRIVER");
    if ((driver && *driver && std::strcmp(driver, "x11") != 0) || !std::getenv("DISPLAY"))
        return;
    // The same client library SDL loads a moment later. It stays loaded: the handler lives in it.
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
    if (!xlib)
        return;
    using SetHandler = XErrorHandler (*)(XErrorHandler);
    if (auto set_handler = reinterpret_cast<SetHandler>(dlsym(xlib, "XSetErrorHandler")))
        set_handler(log_protocol_error);
}

}
