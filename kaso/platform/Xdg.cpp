/*
 * Finds the user's XDG data and state directories, falling back to folders under the home
 * directory. `home_dir` takes $HOME, then the passwd entry of the effective user, accepting only
 * an absolute path. `base_dir` prefers the XDG variable when it is absolute, else joins the
 * fallback to the home. `display_path` shows paths under the home with "~". `application_folder`
 * turns a reverse-DNS identifier into a relative folder.
 */
#include "kaso/platform/Xdg.h"

#include <cstdlib>
#include <fmt/format.h>
#include <pwd.h>
#include <unistd.h>

namespace kaso::platform {

namespace {

std::optional<std::filesystem::path> home_dir()
{
    if (char const* home = std::getenv("HOME"); home && *home == '/')
        return std::filesystem::path(home);
    // Reached when $HOME is unset, empty or relative.
    if (auto* entry = ::getpwuid(::geteuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/')
        return std::filesystem::path(entry->pw_dir);
    return std::nullopt;
}

std::optional<std::filesystem::path> base_dir(char const* variable, char const* fallback)
{
    if (char const* value = std::getenv(variable); value && *value == '/')
        return std::filesystem::path(value);
    if (auto home = home_dir())
        return *home / fallback;
    return std::nullopt;
}

}

std::optional<std::filesystem::path> data_dir() { return base_dir("XDG_DATA_HOME", ".local/share"); }

std::optional<std::filesystem::path> state_dir() { return base_dir("XDG_STATE_HOME", ".local/state"); }

std::string display_path(std::filesystem::path const& path)
{
    // Without "." and ".." steps, nor a separator at the end.
    auto normal = [](std::filesystem::path const& given) {
        // For example, "/home/a/" has no filename and becomes "/home/a"; "/" is its own root and
        // stays as it is.
        auto steps = given.lexically_normal();
        if (!steps.has_filename() && steps != steps.root_path())
            steps = steps.parent_path();
        return steps;
    };
    auto home = home_dir();
    // A home of "/" would put "~" before every path.
    if (!home || !path.is_absolute() || normal(*home) == "/")
        return path.string();
    // With a home of "/home/a": "/home/a/x" gives "x", shown as "~/x"; "/home/ab" gives "../ab"
    // and is shown unchanged. The result is empty when the two paths cannot be related.
    auto relative = normal(path).lexically_relative(normal(*home));
    if (relative.empty() || *relative.begin() == "..")
        return path.string();
    if (relative == ".")
        return "~";
    return (std::filesystem::path("~") / relative).string();
}

ErrorOr<std::filesystem::path> application_folder(std::string_view application_id)
{
    auto refuse = [&](char const* why) {
        return make_error(fmt::format("application id: {} {}", debug_text(application_id), why));
    };
    auto is_label_character = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    };
    std::filesystem::path folder;
    size_t labels = 0;
    size_t start = 0;
    while (true) {
        // The labels are split on '.'. A leading, trailing or doubled dot yields an empty label.
        // Because only letters, digits, '-' and '_' pass, no label can be "..", "." or hold a
        // separator.
        auto dot = application_id.find('.', start);
        auto label = application_id.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (label.empty())
            return refuse("has an empty label");
        for (char c : label) {
            if (!is_label_character(c))
                return refuse("has a character that cannot name a folder");
        }
        // The first label is the top-level domain and names no folder.
        if (labels++ > 0)
            folder /= std::string(label);
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    if (labels < 2)
        return refuse("needs at least two labels");
    return folder;
}

}
