#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

// Lets a thread that has another thread save a context for it (a worker whose private context
// the main thread saves into the main context) wait itself for the files those saves write
// later, so that the saving thread goes on serving the others meanwhile.
//
// Whoever writes a context's saves afterwards (the sync manager, the transaction files of the
// main context) registers as its writer: asked on the context's queue, it gives a wait for
// everything the context's saves have handed it so far. A save made while a deferral is open
// on the saving thread leaves its own waiting to the deferral's owner, who asks the writers on
// the context's queue and waits outside it before it reports the save as done. Asking after
// the save, rather than at it, covers changes that another save took along.
class DeferredSaveWrites
{
public:
    using Wait = std::function<void()>;
    using WaitMaker = std::function<Wait()>;

    // Opens a deferral on the calling thread until destroyed.
    DeferredSaveWrites();
    ~DeferredSaveWrites();
    DeferredSaveWrites(const DeferredSaveWrites &) = delete;
    DeferredSaveWrites &operator=(const DeferredSaveWrites &) = delete;

    // Whether a deferral is open on the calling thread: its saves need not wait.
    static bool isOpen();

    // Registers and removes a writer of `context`'s saves. Any thread.
    static std::uint64_t addWriter(const void *context, WaitMaker maker);
    static void removeWriter(std::uint64_t id);
    // One wait of each writer of `context`, for what its saves have handed on so far. On the
    // context's queue.
    static std::vector<Wait> waitsFor(const void *context);

private:
    bool m_wasOpen;
};

} // namespace platform
