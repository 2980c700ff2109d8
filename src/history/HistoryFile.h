#pragma once

#include <cstdint>
#include "base/ErrorOr.h"
#include "kaso/platform/FileLock.h"
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vexa {

// The file-level pieces of the history store: the checked read of the history file and the
// takeover of an earlier owner's file. Writers lock "<history file>.lock" (kaso's FileLock).

// An error of the store's file handling: its text, and whether it is of the permission-denied kind.
struct HistoryFileError {
    std::string message;
    bool permission_denied { false };
};

template<typename T>
using HistoryFileResult = base::ErrorOr<T, HistoryFileError>;

// Which file a path named when it was read or written: a new inode, size or time means another
// process replaced it.
using FileStamp = kaso::platform::FileStamp;

struct HistoryFileBytes {
    std::vector<uint8_t> bytes;
    FileStamp stamp;
};

inline constexpr size_t history_file_limit = 4194304;

// An OS error as text: "<strerror> (os error <n>)".
HistoryFileError os_error(int number);

// Reads the history file after checking it (a regular file, not a link, owned by the effective
// user, at most 4 MiB; the same file once open, opened with O_NOFOLLOW | O_NONBLOCK), setting
// its mode to 0600 when it is not. Errors carry the store's texts.
HistoryFileResult<HistoryFileBytes> read_history_file(std::filesystem::path const& path);

// The stamp of what `path` names now, none when nothing is there.
HistoryFileResult<std::optional<FileStamp>> stamp_of(std::filesystem::path const& path);

// What became of a history file that did not exist at opening.
enum class Takeover : uint8_t {
    NoOtherFile, // the folder holds no other history file: a new history starts
    TookOver,    // the folder's one other history file is now this owner's
    OthersKept,  // other history files stay as they are beside a new history
};

// When the owner changed (its owner file could not be used), its history file does not exist
// yet, while the history it had is in the file named after the earlier owner. When `path` does
// not exist and its folder holds exactly one other history file ("<64 hex digits>.automerge", a
// regular file of the effective user), that file is renamed to `path`, its contents untouched:
// the read rules do not look at which owner wrote an entry. Its lock is held meanwhile, so a
// write of an instance still running under the earlier owner is not cut in two.
Takeover take_over_lone_history(std::filesystem::path const& path);

}
