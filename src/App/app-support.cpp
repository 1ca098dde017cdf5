// The product's half of the support form: its values, the selected documents and the
// library's transaction log as attachments, and the library in the metadata.
#include "App/qk-app-delegate.h"
#include "Database/Schema/asset-tmp-copies.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/localization.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Archive/zip-writer.h"
#include "Platform/Foundation/user-defaults.h"
#include "Platform/QebKit/qeb-file-manager.h"
#include "Settings/UserDefaults/user-defaults-shared.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

QString QKAppDelegate::quorelProductName() const
{
    return QStringLiteral("Folvara");
}

QString QKAppDelegate::quorelFormIdentifier() const
{
    // With no identifier stored, the form gets an empty string.
    return defaults().string(DefaultsKey::supportFormIdentifier).value_or(QString());
}

QString QKAppDelegate::githubProjectName() const
{
    return QStringLiteral("folvara-api");
}

// Emptied before the form opens: documents left from an earlier call would otherwise be offered
// again, as quorelModifyMenu() goes by this list.
void QKAppDelegate::doShowSupportForm(QObject *sender)
{
    supportDocumentURLs().clear();
    QebAppDelegate::doShowSupportForm(sender);
}

// Replaces the list with copies of the given documents, then opens the form. A document adds up to
// two files, the copy of its asset and that of its original. Three documents of which one yields
// no original give 2 + 2 + 1 = 5 URLs.
void QKAppDelegate::doShowSupportFormWithDocuments(const std::shared_ptr<QKFolvaraLibrary> &library,
                                                   const QList<DocumentSchema *> &documents,
                                                   QObject *sender)
{
    QList<QUrl> &urls = supportDocumentURLs();
    urls.clear();
    const std::shared_ptr<QKFolvaraLibrary> owner
        = library ? library : QKFolvaraLibrary::currentLibrary();
    // Only logged: the form still opens, but without documents, since the loop skips each one when
    // there is no owner.
    if (!owner)
        vqLog().info(QStringLiteral("#lib nil currentLibrary"));
    for (DocumentSchema *document : documents) {
        if (!owner || !document)
            continue;
        // A copy that could not be had is left out, and the other one is still tried.
        if (const std::optional<QUrl> copy = vqAssetCopyToTmpFolder(*owner, *document))
            urls.append(*copy);
        if (const std::optional<QUrl> original = vqAssetOriginalCopyToTmpFolder(*owner, *document))
            urls.append(*original);
    }
    // The base form: the override would empty the list it is meant to offer.
    QebAppDelegate::doShowSupportForm(sender);
}

// The list decides at the time the menu is built whether the documents are offered, but
// attachDocuments() reads it only when the entry is chosen.
void QKAppDelegate::quorelModifyMenu(QList<platform::SupportMenuItem> &menu)
{
    // The menu entries can outlive the delegate. The pointer turns null with it, and a late choice
    // then does nothing.
    const QPointer<QKAppDelegate> self(this);
    if (!supportDocumentURLs().isEmpty())
        menu.append({vqLocalized(QStringLiteral("Attach Selected Documents")), [self] {
                         if (self)
                             self->attachDocuments();
                     }});
    menu.append({vqLocalized(QStringLiteral("Attach Library")), [self] {
                     if (self)
                         self->attachLibraryLog();
                 }});
}

// An entry is added only when there is something to tell, so a missing line means no stored value,
// no beta or no open library. insert() replaces an entry that already has the same key.
void QKAppDelegate::quorelModifyInfo(QMap<QString, QString> &info)
{
    if (const std::optional<QString> first = defaults().string(QStringLiteral("AppFirstLaunch")))
        info.insert(QStringLiteral("App First Launch"), *first);
    if (defaults().boolValue(DefaultsKey::beta))
        info.insert(QStringLiteral("App Beta"), QStringLiteral("YES"));
    if (const std::shared_ptr<QKFolvaraLibrary> library = QKFolvaraLibrary::currentLibrary())
        info.insert(QStringLiteral("Library"), library->libraryInfo());
}

// Reads each file whole into memory and attaches it under its bare file name, without the folder.
// A file that cannot be opened is passed over and the rest still go in.
void QKAppDelegate::attachDocuments()
{
    for (const QUrl &url : std::as_const(supportDocumentURLs())) {
        QFile file(url.toLocalFile());
        if (file.open(QIODevice::ReadOnly))
            platform::SupportKit::shared().addAttachment(
                {QFileInfo(file).fileName(), file.readAll()});
    }
}

// Packs the log into a temporary archive, reads that back and attaches it as library.zip. Without
// a library, a folder or a temporary name it returns and attaches nothing.
void QKAppDelegate::attachLibraryLog()
{
    const std::shared_ptr<QKFolvaraLibrary> library = QKFolvaraLibrary::currentLibrary();
    const std::optional<QUrl> folder = library ? library->fileURL() : std::nullopt;
    if (!folder)
        return;
    const std::optional<QUrl> zip
        = platform::QebFileManager::defaultManager().qkPrivateTempFolderFileNameWithSuffix(
            QStringLiteral("zip"));
    if (!zip)
        return;
    const QDir root(folder->toLocalFile());
    QStringList items;
    // The names stay relative to the library folder, which zipItems() gets separately. An entry
    // that does not exist is left out: with no transactions folder the list holds info.json alone.
    for (const QString &item : {QStringLiteral("transactions"), QStringLiteral("info.json")}) {
        if (QFileInfo::exists(root.filePath(item)))
            items.append(item);
    }
    // Packing can throw. Caught here, a failure costs the attachment and leaves the support form
    // usable.
    try {
        platform::zipItems(root.path(), items, zip->toLocalFile());
    } catch (const std::exception &error) {
        vqLog().warning(QStringLiteral("The library log was not packed: ")
                        + QString::fromUtf8(error.what()));
        return;
    }
    // The archive is not deleted after reading; performTerminationCleanup() asks for the private
    // temporary folder to be destroyed at the quit.
    QFile file(zip->toLocalFile());
    if (!file.open(QIODevice::ReadOnly)) {
        vqLog().warning(QStringLiteral("Error reading file: ") + file.errorString());
        return;
    }
    platform::SupportKit::shared().addAttachment({QStringLiteral("library.zip"), file.readAll()});
}
