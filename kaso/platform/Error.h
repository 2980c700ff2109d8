#pragma once

#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "base/ErrorOr.h"

namespace kaso {

// The error of every fallible operation in the runtime and the program: one formatted message,
// shaped "Thing: what failed", and the cause as a number a caller can choose its own words by.
struct Error {
    std::string message;
    // The errno of the system call that failed; ETIMEDOUT when a lock was still held elsewhere
    // once the wait allowed for it ran out (as a timed mutex lock answers); 0 for any other cause.
    int code { 0 };

    static Error from(std::string message) { return Error { std::move(message) }; }

    template<typename... Args>
    static Error format(fmt::format_string<Args...> format, Args&&... args)
    {
        return Error { fmt::format(format, std::forward<Args>(args)...) };
    }
};

template<typename T>
using ErrorOr = base::ErrorOr<T, Error>;

inline std::unexpected<Error> make_error(std::string message, int code = 0)
{
    return std::unexpected(Error { std::move(message), code });
}

// The message in double quotes, with quotes, backslashes and control characters escaped:
// what an error prints after "Error: ".
std::string debug_text(std::string_view text);

}
