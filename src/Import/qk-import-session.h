#pragma once

#include "Libs/Extensions/thread-safe.h"
#include "Platform/Store/managed-object-id.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <atomic>
#include <memory>
#include <optional>

namespace platform {
class Operation;
}

// One import batch: the items that one user action, one watched-folder scan, one script
// command or one hand-over brings into a library. Every operation of the batch holds the same
// session (a shared object: make it with std::make_shared); the entry point sets the batch's
// values before the first operation is queued, the operations report their results into it and
// the batch completion reads them.
//
// Threads: made on the main thread (it reads the keyboard modifiers there). The operations of a
// batch run at once on the import queue and share it, so every field is guarded: the counters
// and flags are atomic, every other field has a lock of its own, held only to copy the value.
class QKImportSession
{
public:
    // A new uid, the current time, selectAfterImport set and every other flag cleared but
    // isAltMode, which is set when Shift or Control is held (read from the application's last
    // input event; false without a GUI application or off the main thread).
    QKImportSession();
    QKImportSession(const QKImportSession &) = delete;
    QKImportSession &operator=(const QKImportSession &) = delete;

    const QString &id() const { return m_id; }
    // The batch's date: the import group date of every document the batch creates or updates.
    const QDateTime &date() const { return m_date; }

    // Ask for a user notification at the end even when the batch is not a watched folder's.
    bool userNotify() const { return m_userNotify.load(); }
    void setUserNotify(bool value) { m_userNotify.store(value); }

    // The watched folder's record that started the batch; null for the user's own imports.
    platform::ManagedObjectID sourceID() const { return m_sourceID.value(); }
    void setSourceID(const platform::ManagedObjectID &id) { set(m_sourceID, id); }
    bool hasSourceID() const { return !sourceID().isNull(); }

    int duplicateCount() const { return m_duplicateCount.load(); }
    void setDuplicateCount(int value) { m_duplicateCount.store(value); }
    // Items imported successfully; incremented by the operations, from their threads.
    int importCount() const { return m_importCount.load(); }
    void setImportCount(int value) { m_importCount.store(value); }
    void incrementImportCount() { m_importCount.fetch_add(1); }

    // One text per failed item: the document's title, ": " and the error text.
    QStringList errorMessages() const { return m_errorMessages.value(); }
    void setErrorMessages(const QStringList &messages) { set(m_errorMessages, messages); }
    void addErrorMessage(const QString &message)
    {
        m_errorMessages.withLock([&](QStringList &messages) { messages.append(message); });
    }
    // One text per item left out because the library holds it already.
    QStringList duplicateMessages() const { return m_duplicateMessages.value(); }
    void addDuplicateMessage(const QString &message)
    {
        m_duplicateMessages.withLock([&](QStringList &messages) { messages.append(message); });
    }
    void setDuplicateMessages(const QStringList &messages) { set(m_duplicateMessages, messages); }

    // Written into the notes of every new document of the batch.
    std::optional<QString> notes() const { return m_notes.value(); }
    void setNotes(const std::optional<QString> &notes) { set(m_notes, notes); }
    QVariantMap additionalInfo() const { return m_additionalInfo.value(); }
    void setAdditionalInfo(const QVariantMap &info) { set(m_additionalInfo, info); }

    // The step that finishes the batch, held while the batch is being queued.
    std::shared_ptr<platform::Operation> completionOperation() const
    {
        return m_completionOperation.value();
    }
    void setCompletionOperation(std::shared_ptr<platform::Operation> operation)
    {
        // The old step, when this was its last holder, goes after the lock is released.
        m_completionOperation.withLock([&](auto &held) { held.swap(operation); });
    }

    // Move each imported local source file to the trash.
    bool deleteAfterImport() const { return m_deleteAfterImport.load(); }
    void setDeleteAfterImport(bool value) { m_deleteAfterImport.store(value); }
    // Select each new document after import; cleared when an operation updates an existing one.
    bool selectAfterImport() const { return m_selectAfterImport.load(); }
    void setSelectAfterImport(bool value) { m_selectAfterImport.store(value); }
    // A modifier was held: an e-mail becomes a PDF of its body instead of its first attachment.
    bool isAltMode() const { return m_isAltMode.load(); }
    void setIsAltMode(bool value) { m_isAltMode.store(value); }
    // Started by an explicit user action; a duplicate found then is taken out of the archive.
    bool isManualMode() const { return m_isManualMode.load(); }
    void setIsManualMode(bool value) { m_isManualMode.store(value); }
    bool isSidecarMode() const { return m_isSidecarMode.load(); }
    void setIsSidecarMode(bool value) { m_isSidecarMode.store(value); }

private:
    template<class Value>
    static void set(VqThreadSafe<Value> &field, const Value &value)
    {
        field.withLock([&](Value &held) { held = value; });
    }

    const QString m_id;
    const QDateTime m_date;
    std::atomic<bool> m_userNotify {false};
    std::atomic<int> m_duplicateCount {0};
    std::atomic<int> m_importCount {0};
    std::atomic<bool> m_deleteAfterImport {false};
    std::atomic<bool> m_selectAfterImport {true};
    std::atomic<bool> m_isAltMode {false};
    std::atomic<bool> m_isManualMode {false};
    std::atomic<bool> m_isSidecarMode {false};

    VqThreadSafe<platform::ManagedObjectID> m_sourceID;
    VqThreadSafe<QStringList> m_errorMessages;
    VqThreadSafe<QStringList> m_duplicateMessages;
    VqThreadSafe<std::optional<QString>> m_notes;
    VqThreadSafe<QVariantMap> m_additionalInfo;
    VqThreadSafe<std::shared_ptr<platform::Operation>> m_completionOperation;
};

Q_DECLARE_METATYPE(std::shared_ptr<QKImportSession>)
