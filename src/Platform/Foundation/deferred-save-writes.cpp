/*
 * Keeps a per-thread flag that tells whether a deferral is open, and one registry of writers,
 * keyed by id, for all threads. Constructing the object sets the flag and destroying it puts the
 * earlier value back. waitsFor copies the matching makers under the lock, then runs them unlocked
 * and returns their waits.
 */
#include "Platform/Foundation/deferred-save-writes.h"

#include <QMutex>
#include <map>
#include <utility>

namespace platform {

namespace {
thread_local bool deferralOpen = false;

struct Writer
{
    const void *context;
    DeferredSaveWrites::WaitMaker maker;
};

QMutex writersLock;
std::map<std::uint64_t, Writer> writers; // under writersLock
std::uint64_t nextWriter = 1; // under writersLock
} // namespace

// The previous flag is kept so that the end of a nested deferral leaves the outer one open.
DeferredSaveWrites::DeferredSaveWrites() : m_wasOpen(std::exchange(deferralOpen, true)) { }

DeferredSaveWrites::~DeferredSaveWrites()
{
    deferralOpen = m_wasOpen;
}

bool DeferredSaveWrites::isOpen()
{
    return deferralOpen;
}

std::uint64_t DeferredSaveWrites::addWriter(const void *context, WaitMaker maker)
{
    QMutexLocker locker(&writersLock);
    const std::uint64_t id = nextWriter++;
    writers.emplace(id, Writer {context, std::move(maker)});
    return id;
}

void DeferredSaveWrites::removeWriter(std::uint64_t id)
{
    QMutexLocker locker(&writersLock);
    writers.erase(id);
}

std::vector<DeferredSaveWrites::Wait> DeferredSaveWrites::waitsFor(const void *context)
{
    std::vector<WaitMaker> makers;
    {
        QMutexLocker locker(&writersLock);
        for (const auto &[id, writer] : writers) {
            if (writer.context == context)
                makers.push_back(writer.maker);
        }
    }
    // Made outside the lock: a maker queues work of its own.
    std::vector<Wait> waits;
    for (const WaitMaker &maker : makers) {
        // An empty function is dropped, so each returned wait can be called.
        if (Wait wait = maker())
            waits.push_back(std::move(wait));
    }
    return waits;
}

} // namespace platform
