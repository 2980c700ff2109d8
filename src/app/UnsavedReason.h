#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vexa {

// Why a library change was not saved, in a few words the user can act on. The words are chosen
// by the cause's code (kaso::Error::code: an errno, ETIMEDOUT for a lock that stayed held), never
// from the error's text, which names files and stays in the log. The library's folder (`folder`,
// when known) is named only where the user has to find it: a folder that is read-only or that
// may not be written in. No file is ever named.
std::string unsaved_reason(int code, std::optional<std::filesystem::path> const& folder);

}
