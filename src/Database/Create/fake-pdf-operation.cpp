/*
 * Takes one entry of the sample file through a fixed path: look up the document, render its PDF,
 * attach it in a private context, then save that context and the library's. A ledger shared by the
 * operations counts the entries dealt with and removes the sample file after the last one. Both
 * the early exit and the normal end call the done callback, which tells the queue that the
 * operation is over.
 */
#include "Database/Create/fake-pdf-operation.h"

#include "Database/CoreData/context-helpers.h"
#include "Database/CoreData/qk-private-managed-object-context.h"
#include "Database/Schema/document-schema.h"
#include "Javascript/javascript-einvoice-api.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/read-only.h"
#include "Libs/LoggingCommon/logger.h"

#include <QFile>

namespace {

bool isClosing(const std::shared_ptr<QKFolvaraLibrary> &library)
{
    return !library || library->isClosing();
}

} // namespace

void vqRemoveFakeFile(const QUrl &fakeFile)
{
    // The flag has to go first, because Windows refuses to delete a read-only file.
    vqSetReadOnly(fakeFile, false);
    QFile::remove(fakeFile.toLocalFile());
}

SamplePdfLedger::SamplePdfLedger(QUrl fakeFile, qint64 entries)
    : m_fakeFile(std::move(fakeFile)), m_remaining(entries)
{ }

void SamplePdfLedger::entryDone()
{
    // fetch_sub answers the count from before the subtraction, so just one caller sees 1, even
    // when operations end on several threads. With 3 entries the calls see 3, 2 and 1, and the
    // third removes the file.
    if (m_remaining.fetch_sub(1) == 1)
        vqRemoveFakeFile(m_fakeFile);
}

bool SamplePdfLedger::isComplete() const
{
    // A ledger made for zero entries is complete from the start.
    return m_remaining.load() <= 0;
}

FakePdfOperation::FakePdfOperation(std::weak_ptr<QKFolvaraLibrary> library,
                                   std::shared_ptr<platform::ManagedObjectContext> moc,
                                   QVariantMap pdfInfo, std::shared_ptr<SamplePdfLedger> ledger)
    : m_library(std::move(library)), m_moc(std::move(moc)), m_pdfInfo(std::move(pdfInfo)),
      m_ledger(std::move(ledger))
{ }

void FakePdfOperation::mainAsync(VqAsyncDone done)
{
    // This strong pointer keeps the library alive until the operation returns; between being
    // queued and running, the operation holds it weakly.
    const std::shared_ptr<QKFolvaraLibrary> library = m_library.lock();
    if (isCancelled() || isClosing(library)) {
        // Left in "fake.json" for the next opening.
        vqLog().info(QStringLiteral("#import FakePdfOperation aborted: library is closing"));
        done();
        return;
    }
    // An id that is not a string is treated as no uid instead of being converted to text.
    const QVariant id = m_pdfInfo.value(QStringLiteral("id"));
    const std::optional<QString> uid
        = id.typeId() == QMetaType::QString ? std::optional(id.toString()) : std::nullopt;
    const std::shared_ptr<QKPrivateManagedObjectContext> context = vqCreatePrivateContext(m_moc);
    const std::shared_ptr<DocumentSchema> document
        = vqGetRecord<DocumentSchema>(context.get(), uid);
    bool hasFile = false;
    // The record belongs to the private context, so it is read inside that context's block. The
    // call waits for the block, which is why the captured flag can be used right after it.
    if (document)
        context->performAndWait([&] { hasFile = document->vqAsset().has_value(); });
    if (document && !hasFile) {
        if (const std::optional<QByteArray> pdf = JavascriptEInvoiceAPI().pdfFromJson(m_pdfInfo)) {
            context->performAndWait([&] {
                document->vqSetAssetData(*pdf, QStringLiteral("fake.pdf"),
                                         QStringLiteral("application/pdf"));
                context->processPendingChanges();
            });
        }
    }
    // Done once the file has reached the library's context: when that context is saving
    // already, it takes the change with its next save.
    bool stored = !context->hasChanges();
    // Without changes there is nothing to save and the entry already counts as dealt with. The
    // closing check is repeated because rendering may have taken a while; if the library began to
    // close meanwhile, stored stays false.
    if (!stored && !isClosing(m_library.lock())) {
        context->performAndWait([&] {
            try {
                context->save();
                stored = true;
            } catch (const std::exception &error) {
                vqLog().warning(QStringLiteral("Error saving privateMoc: ")
                                + QString::fromUtf8(error.what()));
            }
        });
        // Saving the private context moves the change up into its parent, so the parent needs a
        // save of its own.
        vqSaveAndHandleError(*m_moc);
    }
    context->performAndWait([&] { context->reset(); });
    // After a failed save or a closing library the entry is not counted. The ledger then cannot
    // reach zero, and the sample file stays.
    if (stored)
        m_ledger->entryDone();
    done();
}
