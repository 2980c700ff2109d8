#pragma once

#include <filesystem>
#include <string>
#include <unistd.h>

namespace vexa::testing {

// Where a scratch directory lives: the temporary directory, or memory (/dev/shm, when there is
// one) for tests that write the file thousands of times, where flushing to a disk would take
// most of their time and prove nothing more.
enum class Medium {
    Disk,
    Memory,
};

// A fresh directory under the temporary directory, "<name>-<pid>-<n>", removed with everything
// in it at the end. The count makes each one of a process its own, whatever its name.
class ScratchDirectory {
public:
    explicit ScratchDirectory(std::string const& name, Medium medium = Medium::Disk)
        : m_path(base_for(medium) / (name + "-" + std::to_string(::getpid()) + "-" + std::to_string(s_count++)))
    {
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~ScratchDirectory()
    {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    ScratchDirectory(ScratchDirectory const&) = delete;
    ScratchDirectory& operator=(ScratchDirectory const&) = delete;
    std::filesystem::path const& path() const { return m_path; }

private:
    static std::filesystem::path base_for(Medium medium)
    {
        std::filesystem::path memory = "/dev/shm";
        if (medium == Medium::Memory && ::access(memory.c_str(), W_OK) == 0)
            return memory;
        return std::filesystem::temp_directory_path();
    }

    static inline int s_count = 0;
    std::filesystem::path m_path;
};

}
