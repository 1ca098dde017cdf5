#pragma once

#include "Platform/Foundation/error.h"

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace platform {

// A block meant for the main thread that could not run there.
class QebQueueError : public Error
{
public:
    enum class Code {
        mainThreadGone, // the application object is closing down or was destroyed first
    };

    QebQueueError(Code code, const QString &message) : Error(message), m_code(code) { }
    Code code() const { return m_code; }

    static QebQueueError mainThreadGone();

private:
    Code m_code;
};

// The main thread: the thread of the application object (before one exists, the process's
// first thread).
//
// Running a block there and waiting (main(block, false), sync) is the main-thread hand-over of
// platform::MainThreadHandover, with its deadlock rule:
// - on the main thread the block runs at once: the main thread never waits on itself;
// - with no application object there is no main loop to hand it to, so the block runs at once
//   on the calling thread (a warning is logged when that is not the main thread);
// - otherwise the caller blocks until the main thread has run the block, from an event loop
//   (the application's, a nested one or a modal dialog's) or from a wait of its own (a
//   performAndWait, another hand-over). When the application is closing down, or is destroyed
//   before the block ran, the block does not run and the caller gets QebQueueError instead of
//   waiting for ever.
// An exception thrown by the block reaches the waiting caller.
class QebQueue
{
public:
    static bool isMain();

    // async true: queues the block for the main thread and returns at once (its exceptions are
    // logged). async false: runs it on the main thread as above and returns after it has run.
    static void main(std::function<void()> block, bool async);

    // Runs `work` on the main thread as main(block, false) and returns its result.
    template<class Work>
    static auto sync(Work &&work) -> std::invoke_result_t<Work &>
    {
        using Result = std::invoke_result_t<Work &>;
        static_assert(!std::is_reference_v<Result>, "return a value, not a reference");
        if constexpr (std::is_void_v<Result>) {
            main([&work] { work(); }, false);
        } else {
            std::optional<Result> result;
            main([&work, &result] { result.emplace(work()); }, false);
            return std::move(*result);
        }
    }
};

} // namespace platform
