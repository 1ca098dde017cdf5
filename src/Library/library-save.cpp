// Saving (into the main context; the library has no file form), the settings records, the
// reference numbers and the window controllers.
#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/base-schema.h"
#include "Database/Schema/local-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Library/library-creation-services.h"
#include "Library/library-interface.h"
#include "Library/qk-folvara-library.h"
#include "Library/settings-migration.h"
#include "Libs/Extensions/alerts.h"
#include "Libs/Extensions/localization.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Document/document-error.h"
#include "Platform/Store/managed-object-context.h"
#include "Settings/Library/Token/qk-token.h"
#include "Settings/Library/Token/template-archive.h"
#include "Settings/UserDefaults/device-id.h"
#include "Settings/UserDefaults/user-defaults-shared.h"

#include <QDateTime>
#include <QFileInfo>

// Writes the open library's edits into its database and serves what its windows need: name,
// controllers, settings records and reference numbers. The database work here goes through the
// main context, on that context's queue. Settings pass through one cached lookup guarded by a
// mutex, which makes missing records only after noteFirstSyncRoundSaved() has been called.
// Reference numbers build on those settings: one method formats the current counter, another
// advances and saves it.
void QKFolvaraLibrary::saveDocument()
{
    const std::shared_ptr<platform::ManagedObjectContext> moc = mainContext();
    // Stays true without a main context: there is nothing to write then, and the change mark is
    // still cleared.
    bool saved = true;
    if (moc) {
        moc->performAndWait([&] {
            moc->processPendingChanges();
            saved = vqSaveAndHandleError(*moc);
        });
    }
    // A failed save keeps the edits in memory and the library marked as edited; the next save
    // tries again.
    if (!saved) {
        // One alert per run of failures: with fail, fail, success, fail, the first and the last
        // are shown. A failure before the library is ready leaves the flag unset, so the first one
        // after that still alerts.
        if (!m_saveFailureShown && libraryState() == LibraryState::ready) {
            m_saveFailureShown = true;
            vqShowAlert(vqLocalized(QStringLiteral("The library could not be saved")),
                        vqLocalized(QStringLiteral(
                            "This computer's disk may be full. Your changes are kept and "
                            "saved again with the next change.")));
        }
        return;
    }
    m_saveFailureShown = false;
    updateChangeCount(ChangeKind::cleared);
}

QByteArray QKFolvaraLibrary::fileData(const QString &) const
{
    vqLog().warning(
        QStringLiteral("#lib #open #fileWrapper(ofType:) no storage wrapper available"));
    // Throws on every call, so a caller asking for file contents gets an error instead of empty
    // data that could pass for a library.
    throw platform::DocumentError(QStringLiteral("NSCocoaErrorDomain"), 512,
                                  QStringLiteral("No storage wrapper available"));
}

QString QKFolvaraLibrary::displayName() const
{
    const std::optional<QUrl> url = fileURL();
    if (!url)
        return QStringLiteral("Folvara");
    // Cuts only the last suffix, so a folder "Tax.2024.ext" shows as "Tax.2024".
    return QFileInfo(url->toLocalFile()).completeBaseName();
}

void QKFolvaraLibrary::makeWindowControllers()
{
    const bool webApp = platform::UserDefaults::standard().boolValue(DefaultsKey::replaceClassic);
    if (std::unique_ptr<platform::WindowController> controller
        = makeWindowController(webApp ? QStringLiteral("vue") : QStringLiteral("library")))
        addWindowController(std::move(controller));
}

void QKFolvaraLibrary::finishWindowLoading()
{
    if (windowControllers().empty())
        return;
    // Only the first controller is told; one of another type makes the cast null and is passed
    // over.
    if (auto *window = dynamic_cast<QKLibraryWindowController *>(windowControllers().front().get()))
        window->finishLoading();
}

void QKFolvaraLibrary::noteFirstSyncRoundSaved()
{
    QMutexLocker locker(&m_settingsLock);
    m_singletonsMayBeMade = true;
}

namespace {

// With make false this only looks, and null means that no such record exists yet. The uid matters
// for that lookup alone, as vqSingleton() is not given it.
template<class Record>
std::shared_ptr<Record> findOrMake(platform::ManagedObjectContext &moc, const QString &uid,
                                   bool make)
{
    if (make)
        return Record::vqSingleton(moc);
    std::shared_ptr<Record> record;
    moc.performAndWait([&] { record = vqGetRecordIncludingDeleted<Record>(&moc, uid); });
    return record;
}

} // namespace

// The cache is the caller's own member, passed by reference and touched only under the settings
// lock. A null result is not cached, so a call made too early does no harm and a later one looks
// again.
template<class Record>
std::shared_ptr<Record> QKFolvaraLibrary::cachedSingleton(std::shared_ptr<Record> &cache,
                                                          const char *logText) const
{
    bool mayMake = false;
    {
        QMutexLocker locker(&m_settingsLock);
        if (cache)
            return cache;
        mayMake = m_singletonsMayBeMade;
    }
    const std::shared_ptr<platform::ManagedObjectContext> moc = mainContext();
    if (!moc) {
        // During opening and closing a missing context is expected.
        if (libraryState() == LibraryState::ready)
            vqLog().warning(logPrefix() + QLatin1String(logText));
        return nullptr;
    }
    // The lookup runs on the context's queue, without the settings lock: a record is made
    // only once the first sync round has read the library's own, which it would otherwise
    // shadow with a blank one under the same uid.
    const QString uid = std::is_same_v<Record, SettingsSchema>
        ? SettingsSchema::singletonUid.toString()
        : vqDeviceId();
    std::shared_ptr<Record> record = findOrMake<Record>(*moc, uid, mayMake);
    if (!record)
        return nullptr;
    // The lock was released during the lookup, so another thread may have filled the cache
    // meanwhile. The first record stored wins and both callers get that one.
    QMutexLocker locker(&m_settingsLock);
    if (!cache)
        cache = record;
    return cache;
}

std::shared_ptr<SettingsSchema> QKFolvaraLibrary::settingsShare() const
{
    return cachedSingleton(m_shared, " settingsShare nil");
}

std::shared_ptr<LocalSchema> QKFolvaraLibrary::settingsLocal() const
{
    return cachedSingleton(m_local, " settingsLocal nil");
}

void QKFolvaraLibrary::doSaveCopyTo()
{
    if (const auto creation = libraryCreationServices().get())
        creation->saveCopy(*this, false);
}

void QKFolvaraLibrary::doSaveCopyToFolder()
{
    if (const auto creation = libraryCreationServices().get())
        creation->saveCopy(*this, true);
}

void QKFolvaraLibrary::migrateSettings()
{
    // Either pointer may be null, as before the first sync round when no record is found. The
    // temporaries keep the records alive until the call returns.
    if (const std::optional<QUrl> url = fileURL())
        vqMigrateSettingsFromPlist(settingsShare().get(), settingsLocal().get(), *url);
}

// Reading does not use the number up: with the counter at 41, repeated calls all format 41 until
// updateNextReferenceNumber() makes it 42.
QString QKFolvaraLibrary::nextReferenceNumber() const
{
    const std::shared_ptr<SettingsSchema> settings = settingsShare();
    // These defaults stand when there is no settings record or no context to read it on.
    qint64 counter = 1;
    std::optional<QString> archived;
    if (settings) {
        const auto moc = mainContext();
        const auto readValues = [&] {
            counter = settings->sReferenceCounter();
            archived = settings->sTemplateReference();
        };
        if (moc)
            moc->performAndWait(readValues);
    }
    const QVariantMap values {{QStringLiteral("counter"), counter},
                              {QStringLiteral("today"), QDateTime::currentDateTime()}};
    const QVariant templateValue = vqFolvaraDataUnserialize(archived);
    // Without a usable template the result is an empty string, not a null one.
    if (!templateValue.isValid())
        return QString(QLatin1String(""));
    return QKToken::stringForObject(values, templateValue).value_or(QString(QLatin1String("")));
}

void QKFolvaraLibrary::updateNextReferenceNumber()
{
    const std::shared_ptr<SettingsSchema> settings = settingsShare();
    const std::shared_ptr<platform::ManagedObjectContext> moc = mainContext();
    if (!moc)
        return;
    // Reading and raising the counter in one block on the context's queue keeps two callers from
    // both starting at 41; they end at 43.
    moc->performAndWait([&] {
        if (settings)
            settings->setSReferenceCounter(settings->sReferenceCounter() + 1);
        // Runs without a settings record too, and saves whatever other edits wait in the context.
        vqSaveAndHandleError(*moc);
    });
}
