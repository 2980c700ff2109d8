#include "src/app/UnsavedReason.h"

#include <cerrno>
#include <fmt/format.h>

#include "kaso/actions/LibraryStore.h"
#include "kaso/platform/Xdg.h"
#include "src/history/HistoryStore.h"

namespace vexa {

namespace {

std::string data_folder(std::optional<std::filesystem::path> const& folder)
{
    return folder ? fmt::format("the data folder {}", kaso::platform::display_path(*folder)) : std::string("the data folder");
}

char const* file_name(SavedFile file) { return file == SavedFile::History ? "history file" : "library file"; }

// How long a change waits for its file's lock before it is given up.
uint64_t lock_wait_ms(SavedFile file)
{
    return file == SavedFile::History ? HistoryStore::pending_limit_ms : kaso::actions::LibraryStore::pending_limit_ms;
}

}

std::string unsaved_reason(SavedFile file, int code, std::optional<std::filesystem::path> const& folder)
{
    switch (code) {
    case ENOSPC: return "the disk is full";
    case EDQUOT: return "your disk quota is used up";
    case EROFS: return fmt::format("{} is read-only", data_folder(folder));
    case EACCES:
    case EPERM: return fmt::format("there is no permission to write in {}", data_folder(folder));
    case EIO: return "the disk reported an error";
    case ETIMEDOUT: return fmt::format("another running Vexa kept the {} locked for {} s", file_name(file), lock_wait_ms(file) / 1000);
    default: return fmt::format("the {} could not be written", file_name(file));
    }
}

}
