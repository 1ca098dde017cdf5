#pragma once

#include "Libs/Extensions/async-operation.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>

class VqSyncLibrary;

// One sync round of an open library as an entry of the sync manager's serial sync queue: the
// other devices' transactions are applied on a private child of the library's main context and
// saved through it into the store. The first operation of a library object (number 0) also
// finishes its opening: it waits for cloud files, sets the default currency, finishes the
// window's loading and posts "vq_didFinishStartupSync".
//
// The round runs on the queue's worker, off the main thread; the steps that touch the
// document (download overlay, settings migration, initial setup) run on the main thread while
// the worker waits for them. The operation holds its library until it has finished, and gives
// up at each step where the library has begun to close.
class SyncOperation : public VqAsyncOperation
{
public:
    // Takes the library's next operation number. Main thread.
    explicit SyncOperation(std::shared_ptr<VqSyncLibrary> library);

    const QString &operationId() const { return m_operationId; }
    qint64 operationNumber() const { return m_operationNumber; }
    // When mainAsync() began; none before.
    std::optional<QDateTime> startedAt() const;

    // Main thread; called by the first operation only. Without a settings record the
    // currency of the system's locale (or "USD") is the default and the opening still ends.
    virtual void completeInitialSetup();

protected:
    void mainAsync(VqAsyncDone done) override;

private:
    void run();
    QString prefix() const;

    const std::shared_ptr<VqSyncLibrary> m_library;
    const QString m_operationId;
    const qint64 m_operationNumber;
    std::atomic<qint64> m_startedAtMs {0};
};
