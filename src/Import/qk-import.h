#pragma once

#include "Platform/Foundation/operation-queue.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class ImportLibrary;
class QKImportSession;
class QKUndoManager;

namespace platform {
class ManagedObjectContext;
}

// The import module of one open library: it owns the library's import queue, on which every
// import and the other long work of the library run, turns the queue's operation count into
// two progress numbers with a progress notification, keeps everything done while the queue is
// busy in one undo step, and stops all work on request.
//
// Made with create() (the blocks it hands out hold it weakly); the library document owns it.
// It reaches the library and the library's main context through weak references, so a module
// that outlives its library does nothing.
//
// Threads: the queue runs its operations on its own threads and reports count changes on
// them; the module hands each report to the main thread, where the progress numbers, the
// undo grouping and the notification live. importQueue(), stopAll() and library() serve any
// thread; the rest is for the main thread. The undo step is a long group of the main
// context's undo manager, open while the queue is busy; clearLibrary() closes it, since the
// report that would close it is dropped once the module is detached.
class QKImport : public std::enable_shared_from_this<QKImport>
{
public:
    static constexpr int startedMaxConcurrentOperations = 4;

    // The queue is made suspended, with one operation at a time; the library's start-up
    // resumes it and raises the limit to startedMaxConcurrentOperations.
    static std::shared_ptr<QKImport>
    create(std::weak_ptr<ImportLibrary> library,
           std::weak_ptr<platform::ManagedObjectContext> mainContext);
    // Clears the library, cancels the queue's operations and stops observing it.
    ~QKImport();
    QKImport(const QKImport &) = delete;
    QKImport &operator=(const QKImport &) = delete;

    platform::OperationQueue &importQueue() { return m_queue; }

    // --- the entry points (qk-import-add.cpp); each returns once the work is queued
    // Queues one import of the bytes, of the uniform type `uti`. No data, empty data or no
    // library log a warning and queue nothing. Nothing marks the batch: a caller that wants it
    // finished drives the session itself. Any thread.
    void addImport(const std::optional<QByteArray> &data, const QString &uti,
                   const std::shared_ptr<QKImportSession> &session);
    // One batch of files, folders and web addresses, with its completion step. When one of the
    // URLs is a library, that library is opened and nothing is imported. Folders are expanded
    // into their visible files, PDFs go first. Without a session a manual one is made. Main
    // thread.
    void addImport(const QList<QUrl> &urls, std::shared_ptr<QKImportSession> session = {});
    // One URL: a folder is expanded into its files, a JSON file goes to the JSON import, any
    // other URL becomes one import operation (updating the document `existingObjectUID` when
    // given). Any thread.
    void addImport(const std::optional<QUrl> &url, const std::shared_ptr<QKImportSession> &session,
                   const std::optional<QString> &existingObjectUID);
    // Starts a task on the main thread that finishes the batch while this module still exists.
    void scheduleSessionCompletion(const std::shared_ptr<QKImportSession> &session,
                                   const std::shared_ptr<ImportLibrary> &library);
    // The document JSON import of a decoded JSON value (qk-import-json.cpp).
    void addImportWithJson(const QVariant &json, const std::shared_ptr<QKImportSession> &session);
    // The invoicing application's invoice records (grand-total-records.h), each imported as
    // document JSON keyed by the invoice's uid (qk-import-grand-total.cpp). The pasteboard
    // reader passes `showAllDuplicates` true: every invoice already there is marked.
    void importFromGrandTotal(const QVariant &records, bool showAllDuplicates = false);

    // The largest count seen since the queue was last empty, and how many of those have
    // finished; both 0 while idle.
    qint64 progressMax() const { return m_progressMax; }
    qint64 progressValue() const { return m_progressValue; }

    // Applies a new operation count: the progress numbers, the undo group and the
    // "vq_shouldUpdateProgressUI" notification (its "object" entry holds "max" and "value").
    void updateOperationCount(qint64 count);

    // Cancels every queued and running operation. With a block, returns at once and calls the
    // block once, on a background thread, after the last operation has finished; the block
    // is not called when the module is gone by then.
    void stopAll(std::function<void()> completionBlock = {});
    // Where stopAll() waits for the queues to drain: one background queue for every module.
    static platform::OperationQueue &stopAllQueue();

    // The main context's undo manager when it is the library's own kind, after the context
    // has processed its pending changes; null when the library or context is gone or the
    // undo manager is of another kind (then no grouping takes place).
    std::shared_ptr<QKUndoManager> importUndoManager() const;

    // Any thread: operations look for their library through the module.
    std::shared_ptr<ImportLibrary> library() const;
    // The close road detaches the module first: reports are dropped from then on.
    void clearLibrary();

private:
    QKImport(std::weak_ptr<ImportLibrary> library,
             std::weak_ptr<platform::ManagedObjectContext> mainContext);
    void operationCountChanged();
    void beginLongGroup();
    void endLongGroup();
    // Closes the group this module opened, if any; also when the library is gone.
    void closeLongGroup();

    platform::OperationQueue m_queue;
    platform::OperationQueue::CountObserverId m_countObserver = 0;
    qint64 m_progressMax = 0;
    qint64 m_progressValue = 0;
    mutable std::mutex m_libraryLock;
    std::weak_ptr<ImportLibrary> m_library; // guarded by m_libraryLock
    std::weak_ptr<platform::ManagedObjectContext> m_mainContext;
    // The undo manager whose group this module opened and has not closed yet.
    std::weak_ptr<QKUndoManager> m_groupUndoManager;
};
