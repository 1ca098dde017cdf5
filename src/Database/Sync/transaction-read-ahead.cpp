/*
 * Runs one reader thread that fetches and parses a client's transaction files in number order into
 * a bounded queue, from which take() serves the caller. The queue, the next number and the state
 * flags are shared under one mutex, and one condition variable wakes both sides. Values given to
 * recycle() travel the other way, to be destroyed on the reader's thread. That thread outlives the
 * reading: after the last file it stays to free recycled values until the destructor stops it.
 */
#include "Database/Sync/transaction-read-ahead.h"

#include <exception>
#include <system_error>
#include <utility>

VqTransactionReadAhead::VqTransactionReadAhead(std::shared_ptr<VqStorage> storage, QString clientId,
                                               qint64 first, std::size_t window)
    : m_storage(std::move(storage)), m_clientId(std::move(clientId)),
      m_window(window == 0 ? 1 : window), m_next(first)
{
    // With m_finished set and no thread, take() answers nothing at once and recycle() lets its
    // arguments go on the caller's thread.
    if (!m_storage || first < 0) {
        m_finished = true;
        return;
    }
    m_running = true;
    try {
        m_thread = std::thread([this] { run(); });
    } catch (const std::system_error &) {
        m_running = false;
        m_finished = true;
    }
}

VqTransactionReadAhead::~VqTransactionReadAhead()
{
    {
        const std::lock_guard lock(m_mutex);
        // Set under the mutex so that the reader cannot test its wait condition, miss the flag and
        // then sleep through the notify.
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void VqTransactionReadAhead::run()
{
    for (;;) {
        std::vector<Spent> spent;
        bool readNext = false;
        qint64 index = 0;
        {
            std::unique_lock lock(m_mutex);
            // Recycled values wake the reader even when the queue is full or reading has finished.
            // With a window of 8 and 8 entries queued, it reads again only once an entry is taken
            // or dropped.
            m_changed.wait(lock, [&] {
                return m_stopping || !m_spent.empty() || (!m_finished && m_read.size() < m_window);
            });
            spent.swap(m_spent);
            // Stopping with values still to free goes round once more: they are cleared below
            // without the lock, and the next pass finds none and leaves.
            if (m_stopping && spent.empty()) {
                // What was read and never taken is freed here as well.
                std::deque<Entry> left;
                left.swap(m_read);
                m_finished = true;
                m_running = false;
                lock.unlock();
                return;
            }
            readNext = !m_stopping && !m_finished && m_read.size() < m_window;
            index = m_next;
        }
        spent.clear(); // outside the lock, on this thread
        if (!readNext)
            continue;

        std::optional<Entry> entry;
        try {
            if (std::optional<VqStorage::StoredTransaction> stored
                = m_storage->readTransaction(m_clientId, index)) {
                entry.emplace(Entry {index, {std::move(*stored), std::nullopt}});
                try {
                    // A parse failure keeps the stored bytes and still counts as a file read, so
                    // the reader moves on to the next number.
                    entry->read.transaction = transactionParse(entry->read.stored.content);
                } catch (const std::exception &) {
                    entry->read.transaction.reset();
                }
            }
        } catch (...) {
            // Not readable (yet): the round reads it itself and says why.
            entry.reset();
        }
        {
            const std::lock_guard lock(m_mutex);
            if (entry) {
                m_read.push_back(std::move(*entry));
                ++m_next;
            } else {
                m_finished = true;
            }
        }
        m_changed.notify_all();
    }
}

std::optional<VqTransactionReadAhead::Read> VqTransactionReadAhead::take(qint64 index)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Files before the one asked for are dropped as they come, so that the reader always
        // has room to get to it.
        bool dropped = false;
        while (!m_read.empty() && m_read.front().index < index) {
            m_read.pop_front();
            dropped = true;
        }
        if (!m_read.empty() && m_read.front().index == index)
            break;
        // Once take(5) has succeeded m_next is at least 6, so a later take(3) returns here instead
        // of waiting for a file that is not read again.
        if (m_finished || m_next > index)
            return std::nullopt;
        // A reader asleep on a full window must learn of the room just made, or both sides would
        // wait for each other.
        if (dropped)
            m_changed.notify_all();
        m_changed.wait(lock);
    }
    Read read = std::move(m_read.front().read);
    m_read.pop_front();
    lock.unlock();
    m_changed.notify_all(); // room for the reader
    return read;
}

void VqTransactionReadAhead::recycle(SyncTransactionDescription transaction, QVariantList lines)
{
    std::unique_lock lock(m_mutex);
    if (!m_running)
        return; // freed here, as the arguments go
    m_spent.push_back({std::move(transaction), std::move(lines)});
    lock.unlock();
    m_changed.notify_all();
}
