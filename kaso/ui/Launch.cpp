#include "kaso/ui/Launch.h"

#include <SDL.h>
#include <cairo.h>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <thread>

#include "kaso/actions/LibraryStore.h"
#include "kaso/media/MediaEngine.h"
#include "kaso/platform/Clock.h"
#include "kaso/platform/Log.h"
#include "kaso/ui/EventWait.h"
#include "kaso/ui/FrameCanvas.h"
#include "kaso/ui/FrameDriver.h"
#include "kaso/ui/SdlInput.h"
#include "kaso/ui/TextRenderer.h"
#include "kaso/ui/WakeHandle.h"
#include "kaso/ui/WindowDestruction.h"
#include "kaso/ui/WindowSystemErrors.h"

namespace kaso::ui::launch {

namespace {

// While something is animating or the root asks for idle syncs, frames come this often; never
// faster, so an idle request is not a busy spin.
constexpr uint64_t frame_interval_ms = 16;

struct SdlSession {
    SDL_Window* window { nullptr };
    // The window surface last drawn into, and its size: a new one (after a resize) gets the
    // whole picture.
    SDL_Surface* surface { nullptr };
    int surface_width { 0 };
    int surface_height { 0 };
    // The X server lost what the window showed (it was covered, or just mapped).
    bool exposed { true };

    ~SdlSession()
    {
        if (window)
            SDL_DestroyWindow(window);
        SDL_Quit();
    }
};

// The text sizes and weights whose fonts are loaded ahead of the first frame, the most used
// first: those of the home page's labels, card titles and headings, and of the avatars' letters.
constexpr TextRenderer::FontChoice first_frame_fonts[] = { { 14.5f }, { 12.5f }, { 11 }, { 13 }, { 12 }, { 15 }, { 21 },
    { 14.4f, FontWeight::Semibold } };

// Reading the font configuration, loading the fonts and reading GStreamer's plugin registry
// take tens of milliseconds. They begin on threads of their own before anything else, so the
// first frame finds them done or under way (its renderer waits for the fonts rather than
// loading them beside the thread); GStreamer only when the first page plays.
void warm_up_in_background(std::string font_family, bool media)
{
    std::thread([family = std::move(font_family)] { TextRenderer::prepare_fonts(family, first_frame_fonts); }).detach();
    if (media)
        kaso::media::MediaEngine::start_runtime_in_background();
}

// The window's pixels are painted on the CPU, so they are shown through the window's own
// surface (shared-memory images on X11) rather than through an OpenGL texture: on a machine
// without a GPU driver that would load a whole software OpenGL stack (some 60 MB) only to copy
// pixels. SDL's texture framebuffer can still be asked for from outside
// (SDL_FRAMEBUFFER_ACCELERATION), since a hint from the environment wins over this default.
void prefer_native_window_surface() { SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0"); }

// Copies `rect` of the canvas into the window surface, converting when the surface does not
// hold Cairo's native-endian 32-bit xRGB.
bool copy_to_surface(SDL_Surface* surface, Image const& image, SDL_Rect const& rect)
{
    auto const* from = image.data() + std::size_t(rect.y) * std::size_t(image.stride) + std::size_t(rect.x) * 4;
    auto bytes_per_pixel = std::size_t(surface->format->BytesPerPixel);
    auto* to = static_cast<uint8_t*>(surface->pixels) + std::size_t(rect.y) * std::size_t(surface->pitch) + std::size_t(rect.x) * bytes_per_pixel;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return false;
    bool copied = true;
    auto format = surface->format->format;
    if (format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888) {
        for (int row = 0; row < rect.h; ++row)
            std::memcpy(to + std::size_t(row) * std::size_t(surface->pitch), from + std::size_t(row) * std::size_t(image.stride), std::size_t(rect.w) * 4);
    } else {
        copied = SDL_ConvertPixels(rect.w, rect.h, SDL_PIXELFORMAT_ARGB8888, from, image.stride, format, to, surface->pitch) == 0;
    }
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    return copied;
}

// The window surface holds Cairo's native-endian 32-bit xRGB, so frames can be painted straight
// into it; it keeps its pixels from frame to frame until it is made anew (after a resize).
bool paints_in_place(SDL_Surface const* surface)
{
    auto format = surface->format->format;
    return !SDL_MUSTLOCK(surface) && surface->pitch % 4 == 0 && (format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888);
}

// Whether `driver` is among the video drivers the user named (SDL_VIDEODRIVER, a list that
// may hold several names separated by commas).
bool driver_named(std::string_view driver)
{
    char const* named = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    std::string_view names = named ? named : "";
    while (!names.empty()) {
        auto comma = names.find(',');
        auto name = names.substr(0, comma);
        if (name.size() == driver.size() && SDL_strncasecmp(name.data(), driver.data(), name.size()) == 0)
            return true;
        names = comma == std::string_view::npos ? std::string_view {} : names.substr(comma + 1);
    }
    return false;
}

// SDL falls back to drivers that show nothing when no display can be reached: a window there can
// never be seen or closed, and the program would run unseen until killed. They are taken only
// when the user names them.
bool shows_nothing(std::string_view driver) { return driver == "offscreen" || driver == "dummy"; }

// Starts SDL and opens the window with its surface, which it touches once, so the pages of the
// shared memory behind it are there when the first frame is copied in. Nothing, or why there is
// no window: SDL's error text is kept per thread, so it is read here.
std::optional<std::string> start_window(SdlSession& session, std::string const& title, WindowSize size, Uint32 flags)
{
    auto failed = [](std::string_view what) { return fmt::format("{}: {}", what, SDL_GetError()); };
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return failed("cannot start the window system");
    if (char const* driver = SDL_GetCurrentVideoDriver(); driver && shows_nothing(driver) && !driver_named(driver))
        return std::string(no_display_error);
    prepare_window_destruction_watch();
    session.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, int(size.width), int(size.height), flags);
    if (!session.window)
        return failed("cannot open the window");
    watch_window_destruction(session.window);
    SDL_Surface* surface = SDL_GetWindowSurface(session.window);
    if (!surface)
        return failed("cannot paint into the window");
    if (!SDL_MUSTLOCK(surface) && surface->pixels)
        std::memset(surface->pixels, 0, std::size_t(surface->pitch) * std::size_t(surface->h));
    return std::nullopt;
}

// Paints the driver's scene and shows what changed through the window surface. The pixels are
// kept from frame to frame, so a frame that only scrolled or did not change at all costs a
// fraction of a whole repaint, and a frame that changed nothing shows nothing. Where the surface
// holds another pixel format, the frame is painted into the canvas's own picture and converted.
bool present(SdlSession& session, FrameCanvas& canvas, FrameDriver& driver, int drawable_width, int drawable_height)
{
    SDL_Surface* surface = SDL_GetWindowSurface(session.window);
    if (!surface)
        return false;
    bool in_place = paints_in_place(surface) && surface->w == drawable_width && surface->h == drawable_height;
    auto damage = in_place
        ? canvas.paint_into(static_cast<uint8_t*>(surface->pixels), surface->pitch, driver.scene(), driver.text(), driver.scale(),
              driver.theme().background, drawable_width, drawable_height)
        : canvas.paint(driver.scene(), driver.text(), driver.scale(), driver.theme().background, drawable_width, drawable_height);
    if (!damage) {
        kaso::log::target("kaso::launch")->warn("frame not painted error={}", kaso::debug_text(damage.error().message));
        canvas.invalidate();
        return false;
    }
    bool fresh_surface = surface != session.surface || surface->w != session.surface_width || surface->h != session.surface_height;
    session.surface = surface;
    session.surface_width = surface->w;
    session.surface_height = surface->h;
    Rect whole { 0, 0, double(drawable_width), double(drawable_height) };
    Rect changed = fresh_surface || session.exposed ? whole : damage->bounds;
    changed = changed.intersected({ 0, 0, double(std::min(drawable_width, surface->w)), double(std::min(drawable_height, surface->h)) });
    session.exposed = false;
    if (changed.is_empty())
        return true;
    SDL_Rect rect { int(changed.x0), int(changed.y0), int(changed.width()), int(changed.height()) };
    if (!in_place && !copy_to_surface(surface, canvas.image(), rect))
        return false;
    return SDL_UpdateWindowSurfaceRects(session.window, &rect, 1) == 0;
}

// Moves the frame painted while the window system started into the window's surface, when the
// window came up at the size it was painted for and its surface can be painted in place, and
// shows it: painting the same scene into the pixels it was moved to paints nothing, and the new
// surface is sent whole. Otherwise the loop paints the first frame again.
bool show_first_frame(SdlSession& session, FrameCanvas& canvas, FrameDriver& driver, WindowSize painted)
{
    int width = 0, height = 0, drawable_width = 0, drawable_height = 0;
    SDL_GetWindowSize(session.window, &width, &height);
    SDL_GetWindowSizeInPixels(session.window, &drawable_width, &drawable_height);
    if (width != int(painted.width) || height != int(painted.height) || drawable_width != width || drawable_height != height)
        return false;
    SDL_Surface* surface = SDL_GetWindowSurface(session.window);
    if (!surface || !paints_in_place(surface) || surface->w != width || surface->h != height)
        return false;
    return canvas.move_to(static_cast<uint8_t*>(surface->pixels), surface->pitch) && present(session, canvas, driver, width, height);
}

}

Builder builder_for(LaunchArgs const& args) { return args.is_plain() ? Builder::Default : Builder::FromArgs; }

std::string window_title(std::string_view application_id)
{
    auto dot = application_id.rfind('.');
    std::string title(dot == std::string_view::npos ? application_id : application_id.substr(dot + 1));
    if (!title.empty() && title[0] >= 'a' && title[0] <= 'z')
        title[0] = static_cast<char>(title[0] - 'a' + 'A');
    return title;
}

std::vector<std::string> process_arguments()
{
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < all.size()) {
        auto end = all.find('\0', start);
        if (end == std::string::npos)
            end = all.size();
        words.emplace_back(all.substr(start, end - start));
        start = end + 1;
    }
    if (!words.empty())
        words.erase(words.begin());
    return words;
}

base::ErrorOr<void, LaunchError> run(LaunchDescriptor descriptor)
{
    auto log = kaso::log::target("kaso::launch");
    auto arguments = descriptor.arguments ? *descriptor.arguments : process_arguments();
    auto args = LaunchArgs::parse(arguments, descriptor.bool_flags, descriptor.value_flags);
    for (auto const& word : args.unknown())
        log->warn("ignoring unknown argument argument={}", kaso::debug_text(word));

    app::App application;
    if (descriptor.register_actions)
        descriptor.register_actions(application);
    auto persistence = descriptor.open_persistence ? descriptor.open_persistence(descriptor.application_id) : nullptr;
    (void)persistence;

    WindowSize size = descriptor.initial_window_size ? descriptor.initial_window_size(args) : WindowSize { 1280, 800 };
    if (auto explicit_size = args.window_size())
        size = *explicit_size;

    auto theme = descriptor.theme.value_or(Theme::dark());
    warm_up_in_background(theme.font_family, !descriptor.plays_at_launch || descriptor.plays_at_launch(args));
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    prefer_native_window_surface();
    survive_window_system_errors();
    Uint32 flags = SDL_WINDOW_SHOWN;
    if (descriptor.resizable)
        flags |= SDL_WINDOW_RESIZABLE;
    if (descriptor.high_dpi)
        flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    if (descriptor.fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;

    // Starting the window system (the display connection, the keyboard, the input method's
    // tables) and building and painting the first frame take about as long as each other, and
    // need nothing of each other: the window starts on a thread of its own while this one paints.
    // The session outlives the thread, which is joined before anything here touches SDL.
    SdlSession session;
    std::optional<std::string> start_error;
    set_window_system_starting(true);
    std::jthread starting([&, title = window_title(descriptor.application_id)] { start_error = start_window(session, title, size, flags); });
    auto finish_starting = [&]() -> std::optional<LaunchError> {
        if (starting.joinable())
            starting.join();
        set_window_system_starting(false);
        if (start_error)
            return LaunchError { *start_error };
        return std::nullopt;
    };

    // The shared library document: opened before the root is built, so that it outlives it. The
    // root reads it every frame, dispatches onto it, and tells the user what its notice says.
    auto library = kaso::actions::LibraryStore::open(descriptor.application_id);
    if (auto const& notice = library.notice())
        log->warn("library document notice={}", kaso::debug_text(*notice));

    WidgetBox root;
    if (builder_for(args) == Builder::Default) {
        root = descriptor.build_default();
    } else {
        auto built = descriptor.build_from_args(args);
        if (!built) {
            finish_starting();
            return std::unexpected(LaunchError { built.error().message });
        }
        root = std::move(*built);
    }
    FrameDriver driver(std::move(root), std::move(theme));
    driver.attach_library(library);
    driver.set_action_registry(&application.action_registry());

    // The first frame, at the size the window is asked for, into pixels of our own until the
    // window's surface exists. Not for a fullscreen window, which takes the screen's size.
    FrameCanvas canvas;
    std::unique_ptr<uint8_t[]> early_pixels;
    if (!descriptor.fullscreen)
        early_pixels.reset(new (std::nothrow) uint8_t[std::size_t(size.width) * std::size_t(size.height) * 4]);
    bool painted_early = false;
    if (early_pixels) {
        driver.set_viewport(double(size.width), double(size.height), 1.0f);
        driver.frame(kaso::platform::monotonic_ms());
        auto damage = canvas.paint_into(early_pixels.get(), int(size.width) * 4, driver.scene(), driver.text(), driver.scale(),
            driver.theme().background, int(size.width), int(size.height));
        painted_early = damage.has_value();
    }

    if (auto error = finish_starting())
        return std::unexpected(std::move(*error));

    // Woken by a write of our own where the window is on X11, through SDL's queue elsewhere.
    // Declared before the waker goes in, so it outlives every call of it. Wakes sent while the
    // first frame was built went nowhere; the loop's first frame takes in what they announced.
    auto event_wait = EventWait::for_window(session.window);
    Uint32 wake_event = SDL_RegisterEvents(1);
    if (event_wait) {
        wake::WakeHandle::install_waker([wait = event_wait.get()] { wait->wake(); });
    } else {
        wake::WakeHandle::install_waker([wake_event] {
            SDL_Event event {};
            event.type = wake_event;
            SDL_PushEvent(&event);
        });
    }
    SDL_StartTextInput();
    if (!(painted_early && show_first_frame(session, canvas, driver, size)))
        canvas.invalidate();
    early_pixels.reset();

    bool running = true;
    while (running) {
        int window_width = 0, window_height = 0, drawable_width = 0, drawable_height = 0;
        SDL_GetWindowSize(session.window, &window_width, &window_height);
        SDL_GetWindowSizeInPixels(session.window, &drawable_width, &drawable_height);
        float scale = window_width > 0 ? float(drawable_width) / float(window_width) : 1.0f;
        driver.set_viewport(window_width, window_height, scale);

        uint64_t frame_start = kaso::platform::monotonic_ms();
        driver.frame(frame_start);
        if (!present(session, canvas, driver, drawable_width, drawable_height))
            log->warn("frame not shown error={}", kaso::debug_text(SDL_GetError()));

        // Sleep until an event arrives, the root's next deadline, or the next frame it asked for.
        int timeout = -1;
        if (driver.wants_frame()) {
            uint64_t elapsed = kaso::platform::monotonic_ms() - frame_start;
            timeout = elapsed >= frame_interval_ms ? 1 : int(frame_interval_ms - elapsed);
        } else if (auto deadline = driver.next_wake_deadline()) {
            uint64_t now = kaso::platform::monotonic_ms();
            timeout = *deadline <= now ? 1 : int(std::min<uint64_t>(*deadline - now, 60'000));
        }
        SDL_Event event;
        bool got = event_wait ? event_wait->wait(event, timeout) : timeout < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, timeout);
        while (got) {
            if (event.type == SDL_QUIT) {
                running = false;
                break;
            }
            if (is_window_destruction(event)) {
                log->info("window destroyed by another client");
                running = false;
                break;
            }
            if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED)
                session.exposed = true;
            if (event.type != wake_event) {
                if (auto translated = translate_sdl_event(event, scale))
                    driver.dispatch(translated->event, translated->modifiers);
            }
            got = SDL_PollEvent(&event);
        }
    }
    stop_watching_window_destruction();
    SDL_StopTextInput();
    wake::WakeHandle::remove_waker();
    return {};
}

}
