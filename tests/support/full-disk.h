#pragma once

#include <csignal>
#include <sys/resource.h>

// A disk that is full for this process while the scope lives: no regular file may grow past
// `bytes` (RLIMIT_FSIZE), and since SIGXFSZ is ignored the write that would is refused with
// EFBIG, as a full file system refuses it with ENOSPC. Pipes and sockets are not limited, so
// the test's own output still flows. The limit is the process's, every thread's at once: open
// the scope only while the test's own writes are done. available() is false where the limit
// cannot be set; a test skips then.
class FullDisk
{
public:
    explicit FullDisk(rlim_t bytes = 0)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (::getrlimit(RLIMIT_FSIZE, &m_old) != 0)
            return;
        rlimit limited = m_old;
        limited.rlim_cur = bytes;
        m_available = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FullDisk() { release(); }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool available() const { return m_available; }

    // Room again, before the scope ends.
    void release()
    {
        if (m_available)
            ::setrlimit(RLIMIT_FSIZE, &m_old);
        m_available = false;
        if (m_oldHandler != SIG_ERR) {
            std::signal(SIGXFSZ, m_oldHandler);
            m_oldHandler = SIG_ERR;
        }
    }

private:
    rlimit m_old {};
    bool m_available = false;
    void (*m_oldHandler)(int) = SIG_ERR;
};
