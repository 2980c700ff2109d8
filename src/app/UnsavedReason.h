#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vexa {

// The file a change was to be written to, as the words below name it.
enum class SavedFile {
    Library, // the shared library's file
    History, // the owner-local watch history's file
};

// Why a change was not saved, in a few words the user can act on. The words are chosen by the
// cause's code (kaso::Error::code: an errno, ETIMEDOUT for a lock that stayed held), never from
// the error's text, which names files and stays in the log. The folder of the file (`folder`,
// when known) is named only where the user has to find it: a folder that is read-only or that
// may not be written in. No file is ever named.
std::string unsaved_reason(SavedFile file, int code, std::optional<std::filesystem::path> const& folder);

}
