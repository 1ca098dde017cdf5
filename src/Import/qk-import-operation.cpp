// The import operation's frame: its checks, the document record, and how a run ends.
#include "Import/qk-import-operation.h"

#include "Database/CoreData/qk-private-managed-object-context.h"
#include "Database/Schema/base-schema.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/exchange-rate-updater.h"
#include "Database/Sync/sync-engine.h"
#include "Import/import-error.h"
#include "Import/import-journal.h"
#include "Import/import-library.h"
#include "Import/qk-import-session.h"
#include "Libs/Extensions/files.h"
#include "Libs/Extensions/localization.h"
#include "Libs/Extensions/notification-names.h"
#include "Libs/LoggingCommon/logger.h"
#include "Libs/LoggingCommon/vq-throw-exception.h"
#include "Platform/Foundation/notification-center.h"
#include "Platform/QebKit/qeb-queue.h"

#include <QFileInfo>
#include <QThread>
#include <QVariantMap>

std::shared_ptr<QKImportOperation>
QKImportOperation::create(const std::shared_ptr<ImportLibrary> &library)
{
    if (!library) {
        const QString message = QStringLiteral("QKImportOperation: Library is nil");
        vqLog().error(message);
        throw VqThrowException(message);
    }
    return std::shared_ptr<QKImportOperation>(new QKImportOperation(library));
}

QKImportOperation::QKImportOperation(const std::shared_ptr<ImportLibrary> &library)
    : m_library(library)
{
    setQualityOfService(QualityOfService::background);
}

void queueExchangeRateUpdate(std::weak_ptr<ImportLibrary> library, const QString &uid)
{
    platform::QebQueue::main(
        [weakLibrary = std::move(library), uid] {
            const std::shared_ptr<ImportLibrary> library = weakLibrary.lock();
            if (!library || library->isClosing())
                return;
            const std::shared_ptr<platform::ManagedObjectContext> moc = library->mainContext();
            const std::shared_ptr<ExchangeRateUpdater> updater = exchangeRateUpdater().get();
            if (!moc || !updater)
                return;
            if (const auto document = vqGetRecord<DocumentSchema>(moc.get(), uid))
                updater->asyncUpdateExchangeRateForDocument(*document);
        },
        true);
}

bool QKImportOperation::libraryIsEnding() const
{
    const std::shared_ptr<ImportLibrary> library = m_library.lock();
    if (!library)
        return false;
    return library->isClosing();
}

void QKImportOperation::checkCancelled(bool library) const
{
    if (isCancelled() || (library && libraryIsEnding()))
        throw ImportError(ImportError::Code::operationCancelled);
}

void QKImportOperation::main()
{
    if (isCancelled())
        return;
    const std::shared_ptr<ImportLibrary> library = m_library.lock();
    if (!library) {
        vqLog().warning(QStringLiteral("#import Library is nil, cannot perform import"));
        return;
    }
    if (libraryIsEnding()) {
        cancel();
        return;
    }
    const std::shared_ptr<platform::ManagedObjectContext> mainContext = library->mainContext();
    if (!mainContext) {
        vqLog().warning(QStringLiteral("#import Library moc is nil, cannot perform import"));
        return;
    }
    m_privateMOC = vqCreatePrivateContext(mainContext);

    std::exception_ptr failure;
    try {
        mainImport();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        handleSuccessfulImport();
    else if (isCancelled())
        handleCancelledImport();
    else
        handleImportError(failure);
    cleanupImport();
}

void QKImportOperation::mainImport()
{
    checkCancelled(true);
    m_assetOriginal.reset();
    m_originalData.reset();
    m_data.reset();

    fetchExistingDocument();
    prepareDataFromImportData();
    prepareDataFromURL();
    checkCancelled();

    if (isDuplicate()) {
        vqLog().info(QStringLiteral("#import ")
                     + (name().isEmpty() ? QStringLiteral("unknown") : name())
                     + QStringLiteral(" is a duplicate, skipping import."));
        if (!importSession || importSession->selectAfterImport())
            return;
        checkCancelled(true);
        if (!askImportDuplicate()) {
            // Declined: the document to update stays as it was, and nothing was imported.
            m_doc.reset();
            return;
        }
    }

    prepareDocument();
    checkCancelled();
    if (m_context.isRemoteURL)
        loadRemoteContent();
    else
        loadLocalContent();
    if (!m_data)
        throw ImportError(ImportError::Code::fileHasNoContent);

    extractFeaturesAndText();
    checkCancelled();
    applyFeatures();
    checkCancelled();
    finishDocument();
    // The source goes to the trash from handleSuccessfulImport(), once the library's copy is
    // stored and saved.
}

void QKImportOperation::fetchExistingDocument()
{
    if (!objectUID)
        return;
    if (!m_privateMOC)
        throw ImportError(ImportError::Code::noPrivateMOC);
    m_doc = onContext([&] { return vqGetRecord<DocumentSchema>(m_privateMOC.get(), objectUID); });
    if (!m_doc)
        throw ImportError(ImportError::Code::objectNotFound);
    m_context.needsValuesFromFeatures = false;
    // The existing document is neither selected nor its source deleted later.
    if (importSession)
        importSession->setSelectAfterImport(false);
}

void QKImportOperation::prepareDocument()
{
    if (!m_privateMOC)
        throw ImportError(ImportError::Code::noPrivateMOC);
    const bool newDocument = !m_doc;
    const std::optional<QString> uid = onContext([&] {
        if (!m_doc) {
            m_doc = DocumentSchema::vqNewDocument(*m_privateMOC);
            if (!m_doc)
                throw ImportError(ImportError::Code::documentCreationFailed);
            if (url)
                m_doc->setTitle(vqGetLastPathComponent(url->path()));
            const std::optional<QString> sessionNotes
                = importSession ? importSession->notes() : std::nullopt;
            if (sessionNotes)
                m_doc->setNotes(sessionNotes);
            else if (m_context.notes)
                m_doc->setNotes(m_context.notes);
            m_doc->setImportGroupDate(importSession ? importSession->date()
                                                    : QDateTime::currentDateTime());
            m_doc->setCurrencyCode(m_doc->defaultCurrencyCode());
            m_doc->vqSetTags(m_context.tagNames.value_or(QStringList()));
        }
        m_doc->setBusy(true);
        if (!m_doc->urlString() && (!m_assetOriginal || m_assetOriginal->isEmpty()) && url)
            m_doc->setUrlString(url->toString(QUrl::FullyEncoded));
        return m_doc->uid();
    });
    const std::shared_ptr<ImportLibrary> library = m_library.lock();
    if (isCancelled() || !library)
        throw ImportError(ImportError::Code::operationCancelled);
    // Noted before the busy document is first saved, so that a kill from here on leaves a note
    // for the next opening.
    const std::shared_ptr<ImportJournal> journal = library->importJournal();
    const std::shared_ptr<VqSyncEngine> engine = library->sync();
    const QString clientId = engine ? engine->config().localClientId : QString();
    if (journal && uid && !m_journalUid
        && journal->begin({*uid, newDocument, itemDescription(), clientId})) {
        m_journal = journal;
        m_journalUid = uid;
    }
    // The busy document shows in the library while the import runs. Its transaction file is
    // not waited for here: the final save (success, error or cancel) waits for every file
    // written before its own.
    m_privateMOC->vqSaveToParentLeavingFiles();
}

namespace {
// A save that meets the main context's own save under way (it waits for its transaction file
// and serves other hand-overs meanwhile) is tried again once that save is likely done: a few
// milliseconds, up to the same bound of 150 ms as ever.
constexpr int saveAttempts = 30;
constexpr unsigned long saveRetryPauseMs = 5;
} // namespace

void QKImportOperation::handleSuccessfulImport()
{
    if (!m_doc) {
        vqLog().debug(QStringLiteral("#import doc is nil, no imports?"));
        m_endedInLibrary = true; // a duplicate of what the library holds
        return;
    }
    const bool select = !importSession || importSession->selectAfterImport();
    const std::optional<QString> uid = onContext([&] {
        m_doc->setBusy(false);
        m_doc->setStatusMessage(std::nullopt);
        return m_doc->uid();
    });
    if (importSession)
        importSession->incrementImportCount();
    m_stored = true;
    m_endedInLibrary = true;
    // Operations of a batch save at once; a save of the main context that meets another one
    // under way fails and is tried again, since the source may go to the trash only once the
    // library's copy is in the store.
    bool saved = m_privateMOC->vqSaveToParent();
    for (int attempt = 0; !saved && attempt < saveAttempts; ++attempt) {
        QThread::msleep(saveRetryPauseMs);
        saved = m_privateMOC->vqSaveToParent();
    }
    if (saved)
        scheduleTrashIfNeeded();

    if (!uid) {
        vqLog().warning(QStringLiteral("#import Error during import: could not retrieve docUID"));
        return;
    }
    // The blocks run after the queue has let the operation go, so they hold only the library
    // and the session.
    const std::weak_ptr<ImportLibrary> weakLibrary = m_library;
    if (select && !libraryIsEnding())
        queueExchangeRateUpdate(m_library, *uid);
    const std::weak_ptr<QKImportSession> weakSession = importSession;
    platform::QebQueue::main(
        [weakLibrary, weakSession, uid, select] {
            const std::shared_ptr<ImportLibrary> library = weakLibrary.lock();
            if (library && library->isClosing())
                return;
            // Scoped to its library: a window of another library (a copy holds the same uids)
            // must not select it.
            const void *scope = library ? library->mainContext().get() : nullptr;
            QVariantMap info
                = NotificationName::scopedToLibrary(scope, {{QStringLiteral("docUID"), *uid}});
            if (const std::shared_ptr<QKImportSession> session = weakSession.lock())
                info.insert(QStringLiteral("session"), QVariant::fromValue(session));
            else
                info.insert(QStringLiteral("session"), QVariant());
            auto &centre = platform::NotificationCenter::defaultCenter();
            centre.post(NotificationName::vqDidImportItem, nullptr, info);
            if (select)
                centre.post(NotificationName::vqShouldSelectDocumentByUID, nullptr,
                            NotificationName::scopedToLibrary(
                                scope, {{NotificationName::objectKey, *uid}}));
        },
        true);
}

void QKImportOperation::handleCancelledImport()
{
    if (!m_privateMOC || !m_doc)
        return;
    const bool touched = onContext([&] {
        if (!m_doc->busy())
            return false;
        m_doc->setBusy(false);
        if (!importSession || importSession->selectAfterImport())
            m_privateMOC->deleteObject(m_doc);
        return true;
    });
    if (touched)
        m_privateMOC->vqSaveToParent();
}

void QKImportOperation::handleImportError(const std::exception_ptr &error)
{
    QString message;
    try {
        std::rethrow_exception(error);
    } catch (const platform::Error &failure) {
        message = failure.message();
    } catch (const std::exception &failure) {
        message = QString::fromUtf8(failure.what());
    } catch (...) {
        message = QStringLiteral("Unknown error");
    }
    vqLog().warning(QStringLiteral("Error during import: ") + message);

    std::optional<QString> title;
    if (m_doc && m_privateMOC)
        title = onContext([&] { return m_doc->title(); });
    if (!title || title->isEmpty())
        title = QStringLiteral("Unknown");
    // The user log names the item by its file, which the user knows it by.
    const QString item = m_assetOriginal ? QFileInfo(*m_assetOriginal).fileName() : *title;
    vqLog().userWarn(vqLocalizedFormat(QStringLiteral("import.itemFailed"), {item, message}));
    // The session, not the operation, decides: the operation has usually left its queue by the
    // time the block runs, and the batch must still see the failure.
    const std::weak_ptr<QKImportSession> weakSession = importSession;
    const QString text = *title + QStringLiteral(": ") + message;
    platform::QebQueue::main(
        [weakSession, text] {
            const std::shared_ptr<QKImportSession> session = weakSession.lock();
            if (session)
                session->addErrorMessage(text);
        },
        true);
    handleCancelledImport();
}

QString QKImportOperation::itemDescription() const
{
    if (url)
        return url->isLocalFile() ? url->toLocalFile() : url->toString();
    if (objectUID)
        return QStringLiteral("document ") + *objectUID;
    return QStringLiteral("data of type ") + importUTI.value_or(QStringLiteral("unknown"));
}

void QKImportOperation::cleanupImport()
{
    // The last save of the document is behind: the import is no longer under way.
    if (m_journal && m_journalUid)
        m_journal->end(*m_journalUid);
    m_journal.reset();
    m_journalUid.reset();
    if (!m_stored)
        releaseDuplicateReservation();
    m_doc.reset();
    if (m_privateMOC) {
        m_privateMOC->performAndWait([&] { m_privateMOC->reset(); });
        DocumentSchema::invalidateAllTitleCaches();
    }
    m_privateMOC.reset();
    m_data.reset();
    m_originalData.reset();
    m_uti.reset();
    m_originalUTI.reset();
    m_assetOriginal.reset();
    vqLog().info(QStringLiteral("#import Import operation finished"));
}
