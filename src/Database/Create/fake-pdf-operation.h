#pragma once

#include "Libs/Extensions/async-operation.h"

#include <QUrl>
#include <QVariantMap>
#include <atomic>
#include <memory>

class QKFolvaraLibrary;
class SamplePdfLedger;

namespace platform {
class ManagedObjectContext;
}

// Renders one sample document's PDF (an entry of "fake.json") and stores it as the
// document's file, in a private child of the library's main context. Runs on the library's
// import queue; gives up at once when the library is closing. An entry whose document is
// missing or already has a file, or whose PDF cannot be made, stores nothing. The library is
// held weakly, so queued operations do not keep a closed library alive.
class FakePdfOperation : public VqAsyncOperation
{
public:
    FakePdfOperation(std::weak_ptr<QKFolvaraLibrary> library,
                     std::shared_ptr<platform::ManagedObjectContext> moc, QVariantMap pdfInfo,
                     std::shared_ptr<SamplePdfLedger> ledger);
    FakePdfOperation() = delete;

protected:
    void mainAsync(VqAsyncDone done) override;

private:
    std::weak_ptr<QKFolvaraLibrary> m_library;
    std::shared_ptr<platform::ManagedObjectContext> m_moc;
    QVariantMap m_pdfInfo;
    std::shared_ptr<SamplePdfLedger> m_ledger;
};

// What the operations of one opening have dealt with: once every one of them has (stored,
// passed over or failed for good), "fake.json" is deleted; an operation that gave up because
// the library closed leaves it for the next opening. Any thread.
class SamplePdfLedger
{
public:
    SamplePdfLedger(QUrl fakeFile, qint64 entries);
    void entryDone();
    bool isComplete() const;

private:
    const QUrl m_fakeFile;
    std::atomic<qint64> m_remaining;
};

// Deletes "fake.json" (clearing its read-only flag first); a failure is ignored.
void vqRemoveFakeFile(const QUrl &fakeFile);
