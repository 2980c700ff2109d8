#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "kaso/platform/FileLock.h"

namespace vexa::testing {

// Another instance's hold on the lock beside a file, taken at once and let go by the test.
class HeldLock {
public:
    explicit HeldLock(std::filesystem::path const& file)
        : m_lock(*kaso::platform::FileLock::take_within(file, std::chrono::milliseconds(0)))
    {
        EXPECT_TRUE(m_lock.has_value());
    }
    void release() { m_lock.reset(); }

private:
    std::optional<kaso::platform::FileLock> m_lock;
};

}
