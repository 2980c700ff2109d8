#pragma once

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "src/history/HistoryOwner.h"
#include "tests/LogCapture.h"
#include "tests/ScratchDirectory.h"

namespace vexa::testing {

inline std::string read_text(std::filesystem::path const& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

inline void write_text(std::filesystem::path const& path, std::string const& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

enum class OwnerCall : uint8_t { Open, Read };

// The system's owner file calls, but for `call`, which fails with `number` from the `from`-th
// opening of the file on (1: always), as a failing disk or a full descriptor table makes it fail.
inline vexa::OwnerFileCalls failing_owner_calls(OwnerCall call, int number, int from = 1)
{
    auto opened = std::make_shared<int>(0);
    auto failing = [=] {
        errno = number;
        return -1;
    };
    vexa::OwnerFileCalls calls;
    calls.open = [=](char const* path, int flags) {
        if (++*opened >= from && call == OwnerCall::Open)
            return failing();
        return ::open(path, flags);
    };
    calls.read = [=](int fd, void* buffer, size_t size) -> ssize_t {
        if (*opened >= from && call == OwnerCall::Read)
            return failing();
        return ::read(fd, buffer, size);
    };
    return calls;
}

struct OwnerReadFailure {
    OwnerCall call;
    int number;

    std::string describe() const { return (call == OwnerCall::Open ? "open fails with errno " : "read fails with errno ") + std::to_string(number); }
    vexa::OwnerFileCalls calls(int from = 1) const { return failing_owner_calls(call, number, from); }
};

// How reading an owner file that is there may fail.
inline constexpr OwnerReadFailure owner_read_failures[] = {
    { OwnerCall::Open, EIO },
    { OwnerCall::Open, EACCES },
    { OwnerCall::Open, EMFILE },
    { OwnerCall::Open, ENOMEM },
    { OwnerCall::Read, EIO },
};

}
