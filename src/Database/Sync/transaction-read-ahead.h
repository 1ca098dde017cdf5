#pragma once

#include "Database/Storage/storage.h"
#include "Database/Sync/transaction-file.h"

#include <QString>
#include <QVariantList>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Reads and parses the next transaction files of one client's chain on a thread of its own,
// a few files ahead of the round that applies them, so that the round does not wait for the
// disk and the parser between two files.
//
// The reader only reads: it stops reading at the first file that is missing or does not read,
// and every decision on a file (hash checks, skipping, downloading, what is logged) stays with
// the round, which reads a file itself whenever the reader has nothing for it. A file the
// reader met missing is therefore looked for again by the round.
//
// What the reader parsed is best freed by the reader too (recycle()): its thread allocated it,
// and freeing it on the round's thread would make both threads wait for each other's
// allocator.
class VqTransactionReadAhead
{
public:
    struct Read
    {
        VqStorage::StoredTransaction stored;
        // The strict parse of the content; nothing when it threw (the round parses again to
        // learn why).
        std::optional<SyncTransactionDescription> transaction;
    };

    static constexpr std::size_t defaultWindow = 8;

    // Starts reading at `first`. A reader thread that cannot be started leaves every file to
    // the round.
    VqTransactionReadAhead(std::shared_ptr<VqStorage> storage, QString clientId, qint64 first,
                           std::size_t window = defaultWindow);
    // Stops the reader and waits for the file it is reading; what it read is dropped.
    ~VqTransactionReadAhead();
    VqTransactionReadAhead(const VqTransactionReadAhead &) = delete;
    VqTransactionReadAhead &operator=(const VqTransactionReadAhead &) = delete;

    // The file `index` as the reader found it, waiting for the reader when it has not got
    // there yet; nothing when the reader stopped before it or has gone past it.
    std::optional<Read> take(qint64 index);
    // Hands values the round is done with back to the reader's thread to be freed there.
    void recycle(SyncTransactionDescription transaction, QVariantList lines);

private:
    struct Entry
    {
        qint64 index;
        Read read;
    };
    struct Spent
    {
        SyncTransactionDescription transaction;
        QVariantList lines;
    };

    void run();

    const std::shared_ptr<VqStorage> m_storage;
    const QString m_clientId;
    const std::size_t m_window;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Entry> m_read; // in number order, from the next the round asks for
    std::vector<Spent> m_spent; // to be freed on the reader's thread
    qint64 m_next; // the number the reader reads next
    bool m_stopping = false;
    bool m_finished = false; // the reader stopped at a file it could not read
    bool m_running = false; // the reader's thread is there to free what is recycled
    std::thread m_thread;
};
