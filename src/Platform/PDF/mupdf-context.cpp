#include "Platform/PDF/mupdf-context.h"

#include "Platform/Foundation/qeb-log.h"

#include <cstdlib>
#include <mutex>

namespace platform::mupdf {

namespace {

constexpr std::uint8_t engineMessageLevel = 127; // debug: damaged files make much of it

// MuPDF reports what it repairs or skips through these; a caller sees only what it throws.
void logEngineError(void *, const char *message)
{
    QebLog::sharedObject().log(engineMessageLevel,
                               QStringLiteral("#pdf engine error: ") + QString::fromUtf8(message));
}

void logEngineWarning(void *, const char *message)
{
    QebLog::sharedObject().log(
        engineMessageLevel, QStringLiteral("#pdf engine warning: ") + QString::fromUtf8(message));
}

void routeMessages(fz_context *ctx)
{
    fz_set_error_callback(ctx, logEngineError, nullptr);
    fz_set_warning_callback(ctx, logEngineWarning, nullptr);
}

// The largest single block the engine may allocate. A hostile file can claim an image of
// any size behind a few compressed bytes; beyond this its allocation fails, and the engine
// reports an error instead of the process running out of memory.
constexpr size_t largestAllocation = size_t(1) << 30;

void *allocate(void *, size_t size)
{
    return size <= largestAllocation ? std::malloc(size) : nullptr;
}

void *reallocate(void *, void *old, size_t size)
{
    return size <= largestAllocation ? std::realloc(old, size) : nullptr;
}

void release(void *, void *block)
{
    std::free(block);
}

constexpr fz_alloc_context allocator {nullptr, allocate, reallocate, release};

// The base context and the locks it was made with. Never destroyed: clones of threads that
// end after static destruction began still refer to it.
struct BaseContext
{
    std::mutex mutexes[FZ_LOCK_MAX];
    fz_locks_context locks {this, lock, unlock};
    fz_context *ctx = nullptr;

    BaseContext()
    {
        ctx = fz_new_context(&allocator, &locks, FZ_STORE_DEFAULT);
        if (ctx)
            routeMessages(ctx);
    }

    static void lock(void *user, int which)
    {
        static_cast<BaseContext *>(user)->mutexes[which].lock();
    }
    static void unlock(void *user, int which)
    {
        static_cast<BaseContext *>(user)->mutexes[which].unlock();
    }
};

fz_context *baseContext()
{
    static BaseContext *const base = new BaseContext;
    return base->ctx;
}

// The calling thread's clone. Plain values, so that they can still be read while the thread
// (or the process, for the main thread) is destroying its objects: a document dropped then
// makes a clone that is not dropped any more.
thread_local fz_context *current = nullptr;
thread_local bool threadEnding = false;

// The calling thread's context of its own while it works isolated (PDFEngineIsolation): made
// without locks and sharing nothing with the base context, so that its allocations, reference
// counts and font work wait for no other thread. A small store: what it caches serves the few
// documents of one piece of work.
constexpr size_t isolatedStoreSize = size_t(32) << 20;
thread_local fz_context *isolated = nullptr;
thread_local int isolationDepth = 0;

// Drops the thread's contexts when the thread ends; armed at the making of the first.
struct ThreadEnd
{
    bool armed = false;
    ~ThreadEnd()
    {
        if (armed) {
            fz_drop_context(current);
            fz_drop_context(isolated);
        }
        current = nullptr;
        isolated = nullptr;
        threadEnding = true;
    }
};
thread_local ThreadEnd threadEnd;

// Keeps a context just made for the calling thread in `slot`.
fz_context *keepForThread(fz_context *&slot, fz_context *made)
{
    if (!made)
        throw PDFError(PDFError::Code::engineUnavailable,
                       QStringLiteral("The PDF engine could not make its context"));
    routeMessages(made);
    slot = made;
    if (!threadEnding)
        threadEnd.armed = true;
    return made;
}

} // namespace

void beginIsolation()
{
    ++isolationDepth;
}

void endIsolation()
{
    --isolationDepth;
}

bool threadIsolated()
{
    return isolationDepth > 0;
}

fz_context *threadContext()
{
    if (isolationDepth > 0)
        return isolated
            ? isolated
            : keepForThread(isolated, fz_new_context(&allocator, nullptr, isolatedStoreSize));
    if (current)
        return current;
    fz_context *base = baseContext();
    return keepForThread(current, base ? fz_clone_context(base) : nullptr);
}

void throwCaught(fz_context *ctx, PDFError::Code code, const char *doing)
{
    throw PDFError(code,
                   QString::fromUtf8(doing) + QStringLiteral(": ")
                       + QString::fromUtf8(fz_caught_message(ctx)));
}

} // namespace platform::mupdf
