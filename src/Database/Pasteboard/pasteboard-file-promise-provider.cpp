/*
 * Offers dragged or copied documents to receivers, as files and as the own JSON types. Each
 * VqPasteboardFilePromiseProvider holds the item of one row and a weak reference to its library;
 * VqPasteboardMimeData joins the providers into one Qt mime object. The ownTypes table links each
 * type name to the item field with its bytes, and the lookups and type lists go through it.
 * Promised files are written only when a receiver asks for the URL list, and that result is kept
 * for later requests.
 */
#include "Database/Pasteboard/pasteboard-file-promise-provider.h"

#include "Database/Assets/asset-store.h"
#include "Database/Pasteboard/pasteboard-helper.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/json-reader.h"
#include "Libs/Extensions/pasteboard-types.h"
#include "Libs/Extensions/uid.h"
#include "Libs/LoggingCommon/logger.h"

#include <QDir>
#include <QFile>

namespace {

const QString uriList = QStringLiteral("text/uri-list");

// The own types, newest first, with the field of the item that carries each.
struct OwnType
{
    // A reference, so the named string has to outlive the table.
    const QString &type;
    std::optional<QByteArray> VqPasteboardItem::*field;
};
// The order matters: writableTypes() and formats() list the types as they stand here, so a
// receiver that takes the first type it knows gets the newest.
const OwnType ownTypes[] = {
    {PasteboardType::vqFolvara3, &VqPasteboardItem::r3},
    {PasteboardType::vqFolvara2, &VqPasteboardItem::r2},
    {PasteboardType::vqFolvara, &VqPasteboardItem::r1},
};

// Answers null for a type that is not in the table, including "text/uri-list", which callers treat
// apart.
const OwnType *ownType(const QString &type)
{
    for (const OwnType &own : ownTypes) {
        if (own.type == type)
            return &own;
    }
    return nullptr;
}

// A new folder for one pasteboard's promised files, readable by the user only, inside the
// library's temporary folder (which the library removes when it closes).
std::optional<QString> promiseFolder(QKFolvaraLibrary &library)
{
    const std::optional<QUrl> base = getTmpFolder(library);
    if (!base)
        return std::nullopt;
    // The fresh uid keeps equal file names of two pasteboards from meeting in one folder.
    const QString folder
        = QDir(base->toLocalFile()).filePath(QStringLiteral("promised/") + vqUUID());
    if (!QDir().mkpath(folder))
        return std::nullopt;
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

} // namespace

VqPasteboardFilePromiseProvider::VqPasteboardFilePromiseProvider(
    std::optional<VqPasteboardItem> userInfo, std::weak_ptr<QKFolvaraLibrary> library)
    : m_userInfo(std::move(userInfo)), m_library(std::move(library))
{ }

QStringList VqPasteboardFilePromiseProvider::writableTypes() const
{
    // The promised file and the temporary copy's file URL share "text/uri-list" here.
    QStringList types {uriList};
    for (const OwnType &own : ownTypes)
        types.append(own.type);
    return types;
}

QVariant VqPasteboardFilePromiseProvider::propertyListForType(const QString &type) const
{
    if (!m_userInfo)
        return {};
    if (type == uriList)
        return m_userInfo->tmpFileUrl ? QVariant(*m_userInfo->tmpFileUrl) : QVariant();
    const OwnType *own = ownType(type);
    if (!own)
        return {};
    const std::optional<QByteArray> &bytes = (*m_userInfo).*(own->field);
    if (!bytes)
        return {};
    // Bytes that do not parse give an invalid variant, the same answer as for a missing type.
    try {
        return vqJSONParse(*bytes, VqJSONSyntax::lenient);
    } catch (const std::exception &) {
        return {};
    }
}

VqPasteboardMimeData::VqPasteboardMimeData(std::vector<VqPasteboardFilePromiseProvider> writers)
    : m_writers(std::move(writers))
{ }

std::optional<QByteArray> VqPasteboardMimeData::ownTypeBytes(const QString &type) const
{
    const OwnType *own = ownType(type);
    if (!own)
        return std::nullopt;
    // Only the first writer of a set carries the set.
    for (const VqPasteboardFilePromiseProvider &writer : m_writers) {
        if (writer.userInfo() && ((*writer.userInfo()).*(own->field)))
            return (*writer.userInfo()).*(own->field);
    }
    return std::nullopt;
}

QStringList VqPasteboardMimeData::formats() const
{
    QStringList result;
    // The URL list is announced as soon as there is a writer; no file is written for that.
    if (!m_writers.empty())
        result.append(uriList);
    for (const OwnType &own : ownTypes) {
        if (ownTypeBytes(own.type))
            result.append(own.type);
    }
    return result;
}

bool VqPasteboardMimeData::hasFormat(const QString &mimeType) const
{
    return formats().contains(mimeType);
}

QList<QUrl> VqPasteboardMimeData::promisedFileUrls() const
{
    // Receivers may ask repeatedly, so the files are written once. An empty result is kept too and
    // not tried again.
    if (m_promisedFiles)
        return *m_promisedFiles;
    QList<QUrl> files;
    std::optional<QString> folder;
    std::shared_ptr<QKFolvaraLibrary> folderLibrary;
    for (const VqPasteboardFilePromiseProvider &writer : m_writers) {
        const std::shared_ptr<QKFolvaraLibrary> library = writer.library();
        if (!library)
            continue;
        // Neighbouring writers of one library share a folder: libraries A, A, B give two folders.
        // If a folder could not be made, the next writer tries again.
        if (!folder || folderLibrary != library) {
            folder = promiseFolder(*library);
            folderLibrary = library;
        }
        if (!folder)
            continue;
        QString name = PasteboardHelper::fileNameForPromise(writer);
        // The name is the receiver's file name: never a way out of the folder.
        if (name.isEmpty() || name == u"." || name == u".." || name.contains(QLatin1Char('/')))
            name = QStringLiteral("Untitled");
        const QUrl destination = QUrl::fromLocalFile(QDir(*folder).filePath(name));
        // An empty answer from writePromise means the file was written; a file that failed is left
        // out of the list.
        if (!PasteboardHelper::shared().writePromise(writer, destination))
            files.append(destination);
    }
    m_promisedFiles = files;
    return files;
}

QVariant VqPasteboardMimeData::retrieveData(const QString &mimeType, QMetaType type) const
{
    if (mimeType == uriList) {
        // A list of QUrl values is a form QMimeData::urls() accepts for this type.
        QVariantList urls;
        for (const QUrl &url : promisedFileUrls())
            urls.append(url);
        return urls;
    }
    if (const std::optional<QByteArray> bytes = ownTypeBytes(mimeType))
        return *bytes;
    return QMimeData::retrieveData(mimeType, type);
}
