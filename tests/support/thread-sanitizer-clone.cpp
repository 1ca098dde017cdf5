// Compiled into every test executable of the thread sanitizer's build only
// (tests/CMakeLists.txt).
//
// Qt starts a child process with clone(CLONE_VM | CLONE_VFORK): until it execs, the child runs
// on the parent's memory. The sanitizer of this compiler intercepts that clone as a fork and
// runs its after-fork bookkeeping in the child, which here is the parent's own state: its
// thread list and the starting thread's records. The parent then no longer sees that thread's
// locks, and data it locks correctly is reported as raced for the rest of the process (a
// child process started by a test, then a worker and the main thread taking one mutex, suffice).
// This definition comes first in the executable's symbol lookup, before the sanitizer's and
// the C library's: such a clone becomes a fork(), which the sanitizer handles, with the pidfd
// that the caller asked for. Every other clone goes on to the sanitizer's own.
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <dlfcn.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using CloneFunction = int (*)(int (*)(void *), void *, int, void *, ...);

// The flags of a child that shares the parent's memory only until it execs, as a spawn asks.
bool isSpawn(int flags)
{
    constexpr int understood = CLONE_VM | CLONE_VFORK | CLONE_PIDFD | CSIGNAL;
    return (flags & CLONE_VM) && !(flags & ~understood) && (flags & CSIGNAL) == SIGCHLD;
}

int forkInstead(int (*run)(void *), void *argument, int flags, int *pidfd)
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(run(argument));
    if (pid < 0 || !(flags & CLONE_PIDFD))
        return pid;
    // A pidfd of one's own unwaited child always refers to it: the child cannot be reaped
    // in between.
    *pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (*pidfd < 0) {
        const int error = errno;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        errno = error;
        return -1;
    }
    return pid;
}

} // namespace

extern "C" int clone(int (*run)(void *), void *stack, int flags, void *argument, ...)
{
    va_list rest;
    va_start(rest, argument);
    int *const parentTid = va_arg(rest, int *);
    void *const tls = va_arg(rest, void *);
    int *const childTid = va_arg(rest, int *);
    va_end(rest);
    if (isSpawn(flags))
        return forkInstead(run, argument, flags, parentTid);
    static const auto next = reinterpret_cast<CloneFunction>(::dlsym(RTLD_NEXT, "clone"));
    return next(run, stack, flags, argument, parentTid, tls, childTid);
}
