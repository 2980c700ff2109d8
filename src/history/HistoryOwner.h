#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

#include "base/ErrorOr.h"

namespace vexa {

// The owner file is there but reading it failed (an I/O error, a permission, no descriptor
// left): whose history this is cannot be told this run.
struct OwnerFileUnreadable {
    std::filesystem::path path;
    std::string error; // "<strerror> (os error <n>)"
};

// The owner's identifier, or why the owner file could not be read.
using OwnerResolution = base::ErrorOr<std::string, OwnerFileUnreadable>;

// The system calls the owner file is read with; tests stand in failing ones, since permission
// bits do not stop root.
struct OwnerFileCalls {
    std::function<int(char const* path, int flags)> open;
    std::function<ssize_t(int fd, void* buffer, size_t size)> read;

    static OwnerFileCalls const& system();
};

// The identity the owner-local watch history is stored under: "user:" and a stable id. Taken
// from the owner file "history-owner" in kaso/vexa under the local data directory (made on
// first use with a random id), or, when that file can be neither read nor written, from a hash
// of the user and host names. Every call runs the whole procedure again.
//
// An owner file that cannot be used (not a regular file, judged without following a link; or
// content that is not "user:" and more, or not UTF-8) is never overwritten, followed or deleted:
// it is renamed aside to "history-owner.damaged-<unix ms>", with a warning naming both paths,
// and a new owner file is made. Starts racing over a missing or unusable file take turns under
// "history-owner.lock" and the new file is created exclusively, so they end with one owner.
//
// A regular owner file that cannot be read (open or read fails) is the one failure: it is left
// as it is, nothing is made in its place and no other source stands in for it, since an owner
// that is not the file's would start a new history, or take over the file of the one it holds.
OwnerResolution history_owner_id();

// The same, with the base directory given (none: the temporary directory).
OwnerResolution history_owner_id_in(std::optional<std::filesystem::path> const& base_directory,
    OwnerFileCalls const& calls = OwnerFileCalls::system());

// 64-bit FNV-1a of the bytes.
uint64_t fnv1a_64(std::string_view bytes);

// A random version-4 UUID in its simple form: 32 lowercase hexadecimal digits.
std::string random_uuid_simple();

}
