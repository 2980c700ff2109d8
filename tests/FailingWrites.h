#pragma once

#include <csignal>
#include <sys/resource.h>

namespace vexa::testing {

// Makes every write to a file fail while it lives (even root's), by a file size limit of zero
// bytes; the signal such a write raises is ignored, so the write returns an error (EFBIG)
// instead.
class FailingWrites {
public:
    FailingWrites()
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_old_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit none = m_old;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    ~FailingWrites()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_old_handler);
    }
    FailingWrites(FailingWrites const&) = delete;
    FailingWrites& operator=(FailingWrites const&) = delete;

private:
    rlimit m_old {};
    void (*m_old_handler)(int) { SIG_DFL };
};

}
