#include "src/app/UnsavedReason.h"

#include <cerrno>
#include <fmt/format.h>

#include "kaso/actions/LibraryStore.h"
#include "kaso/platform/Xdg.h"

namespace vexa {

namespace {

std::string data_folder(std::optional<std::filesystem::path> const& folder)
{
    return folder ? fmt::format("the data folder {}", kaso::platform::display_path(*folder)) : std::string("the data folder");
}

}

std::string unsaved_reason(int code, std::optional<std::filesystem::path> const& folder)
{
    switch (code) {
    case ENOSPC: return "the disk is full";
    case EDQUOT: return "your disk quota is used up";
    case EROFS: return fmt::format("{} is read-only", data_folder(folder));
    case EACCES:
    case EPERM: return fmt::format("there is no permission to write in {}", data_folder(folder));
    case EIO: return "the disk reported an error";
    // A change waits this long for the library's lock before it is given up.
    case ETIMEDOUT:
        return fmt::format("another running Vexa kept the library file locked for {} s", kaso::actions::LibraryStore::pending_limit_ms / 1000);
    default: return "the library file could not be written";
    }
}

}
