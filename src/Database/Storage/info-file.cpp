/*
 * Turns the info record into JSON bytes and back, and ties it to the state of a storage. New
 * libraries go from newInfoRecord, which also sets the key where a password is given, to
 * writeInfoFile; existing ones come in through readStorageInfoFile. Reading and writing through
 * the storage both set its workspace id, and both refuse a record without encryption while the
 * storage holds a key. readInfoFile stands apart: it needs no storage and changes none.
 */
#include "Database/Storage/info-file.h"

#include "Database/Storage/encrypted-workspaces.h"
#include "Database/Storage/storage-error.h"
#include "Database/Storage/storage.h"
#include "Libs/Extensions/checksum-text.h"
#include "Libs/Extensions/json-decode.h"
#include "Libs/Extensions/json-writer.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Files/file-io.h"
#include "Settings/UserDefaults/device-id.h"

#include <QDateTime>

namespace {

// Folder formats up to this one name transaction and asset files without an extension.
constexpr qint64 lastFormatWithoutExtension = 2;

void insertIfPresent(QVariantMap &object, const QString &key, const std::optional<QString> &text)
{
    if (text)
        object.insert(key, *text);
}

QVariantMap encryptionJson(const SyncEncryptionInfo &encryption)
{
    QVariantMap object;
    insertIfPresent(object, QStringLiteral("algorithm"), encryption.algorithm);
    insertIfPresent(object, QStringLiteral("kdf"), encryption.kdf);
    insertIfPresent(object, QStringLiteral("kdfHash"), encryption.kdfHash);
    if (encryption.kdfIterations)
        object.insert(QStringLiteral("kdfIterations"), *encryption.kdfIterations);
    insertIfPresent(object, QStringLiteral("salt"), encryption.salt);
    insertIfPresent(object, QStringLiteral("verify"), encryption.verify);
    return object;
}

SyncEncryptionInfo encryptionFromJson(const QVariantMap &object)
{
    return {.algorithm = vqJSONOptionalText(object, QStringLiteral("algorithm")),
            .kdf = vqJSONOptionalText(object, QStringLiteral("kdf")),
            .kdfHash = vqJSONOptionalText(object, QStringLiteral("kdfHash")),
            .kdfIterations = vqJSONOptionalInteger(object, QStringLiteral("kdfIterations")),
            .salt = vqJSONOptionalText(object, QStringLiteral("salt")),
            .verify = vqJSONOptionalText(object, QStringLiteral("verify"))};
}

VqStorageError lostEncryption(const QString &workspaceId)
{
    return VqStorageError(
        VqStorageError::Code::encryptionRecordMissing,
        QStringLiteral("The library %1 is encrypted, but its info file holds no encryption "
                       "record. It is not used, so that nothing of it is written unencrypted; "
                       "restore its info.json (the hidden copy .info.json holds the same).")
            .arg(workspaceId));
}

} // namespace

// The order of insertion does not matter, since QVariantMap keeps its keys sorted. An absent
// member must stay out of the map, or the bytes, and with them the library checksum, would change.
QVariantMap syncInfoFileJson(const SyncInfoFile &info)
{
    QVariantMap object {{QStringLiteral("apiVersion"), info.apiVersion},
                        {QStringLiteral("createDate"), info.createDate},
                        {QStringLiteral("workspaceId"), info.workspaceId},
                        {QStringLiteral("workspaceType"), info.workspaceType}};
    insertIfPresent(object, QStringLiteral("createClientId"), info.createClientId);
    insertIfPresent(object, QStringLiteral("createDeviceId"), info.createDeviceId);
    if (info.encryption)
        object.insert(QStringLiteral("encryption"), encryptionJson(*info.encryption));
    return object;
}

SyncInfoFile syncInfoFileFromJson(QByteArrayView json)
{
    const QVariantMap object = vqJSONDecodeObject(json);
    const std::optional<QVariantMap> encryption
        = vqJSONOptionalObject(object, QStringLiteral("encryption"));
    return {.apiVersion = vqJSONRequiredInteger(object, QStringLiteral("apiVersion")),
            .createClientId = vqJSONOptionalText(object, QStringLiteral("createClientId")),
            .createDate = vqJSONRequiredInteger(object, QStringLiteral("createDate")),
            .createDeviceId = vqJSONOptionalText(object, QStringLiteral("createDeviceId")),
            .encryption
            = encryption ? std::optional(encryptionFromJson(*encryption)) : std::nullopt,
            .workspaceId = vqJSONRequiredText(object, QStringLiteral("workspaceId")),
            .workspaceType = vqJSONRequiredText(object, QStringLiteral("workspaceType"))};
}

InfoFileVerdict checkInfoFileForOpening(const SyncInfoFile &info)
{
    // Tested before the version, so a foreign type is not reported as a newer library: type
    // "other" with version 9 gives invalidFormat, "folvara2" with version 6 newerVersionRequired,
    // "folvara2" with version 2 usable.
    if (info.workspaceType != infoFileWorkspaceType)
        return InfoFileVerdict::invalidFormat;
    if (info.apiVersion > infoFileApiVersion)
        return InfoFileVerdict::newerVersionRequired;
    return InfoFileVerdict::usable;
}

// Only reads: unlike readStorageInfoFile it does not remember encrypted ids or refuse a record
// that lost its encryption, and it leaves type and version to checkInfoFileForOpening.
std::optional<SyncInfoFile> readInfoFile(const std::optional<QUrl> &url)
{
    if (!url)
        return std::nullopt;
    QUrl file = *url;
    if (file.fileName() != infoFileName) {
        QString folder = file.path();
        // The slash is optional in a folder URL: "/a/Lib" and "/a/Lib/" both give
        // "/a/Lib/info.json".
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        file.setPath(folder + infoFileName.toString());
    }
    try {
        // A link in place of the info file would make any file outside the library its info.
        const QString path = file.toLocalFile();
        // The confining folder is the path without the file name and the slash before it: for
        // "/a/Lib/info.json", 16 characters less 9 less 1 leave the 6 of "/a/Lib".
        return syncInfoFileFromJson(platform::readFile(
            path, {.confinedTo = path.left(path.size() - infoFileName.size() - 1)}));
    } catch (const std::exception &error) {
        vqLog().info(QStringLiteral("Error reading file: ") + file.toString() + QLatin1Char(' ')
                     + QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}

SyncInfoFile VqStorage::readStorageInfoFile()
{
    const std::optional<QByteArray> data = readRaw({infoFileName.toString()}, false, false);
    if (!data || data->isEmpty())
        throw VqStorageError(VqStorageError::Code::noData,
                             QStringLiteral("The library's info file holds no data"));
    SyncInfoFile info = syncInfoFileFromJson(*data);
    // A record that is present puts the id on this machine's list. Without one, a key already held
    // by the storage or an id on that list shows that the library was encrypted, and the throw
    // comes before the storage's extension and workspace id are changed.
    if (info.encryption)
        vqRememberEncryptedWorkspace(info.workspaceId);
    else if (m_encryptionKey || vqIsKnownEncryptedWorkspace(info.workspaceId))
        throw lostEncryption(info.workspaceId);
    // Versions up to 2 clear the extension; from version 3 on the storage keeps the one it has.
    if (info.apiVersion <= lastFormatWithoutExtension)
        setFileExtension(QString());
    m_workspaceId = info.workspaceId;
    return info;
}

QByteArray syncInfoFileBytes(const SyncInfoFile &info)
{
    return vqJSONEncodePretty(syncInfoFileJson(info));
}

QString VqStorage::writeNewInfoFile(const QString &workspaceId, const QString &clientId,
                                    std::optional<QString> password)
{
    return writeInfoFile(newInfoRecord(workspaceId, clientId, std::move(password)));
}

SyncInfoFile VqStorage::newInfoRecord(const QString &workspaceId, const QString &clientId,
                                      std::optional<QString> password)
{
    SyncInfoFile info;
    info.createDate = QDateTime::currentSecsSinceEpoch();
    info.createDeviceId = vqDeviceId();
    // Also sets the storage's key, after which writeInfoFile refuses a record without encryption.
    // Another call with a password draws a new salt and so replaces the key, which is why the
    // record written must be the one from the last call.
    if (password)
        info.encryption = createEncryptionInfo(std::move(*password));
    info.apiVersion = infoFileApiVersion;
    info.createClientId = clientId;
    info.workspaceId = workspaceId;
    info.workspaceType = infoFileWorkspaceType.toString();
    return info;
}

QString VqStorage::writeInfoFile(const SyncInfoFile &info)
{
    // Sealed files under an info file without its record could never be opened again.
    if (!info.encryption && m_encryptionKey)
        throw lostEncryption(info.workspaceId);
    const QByteArray bytes = syncInfoFileBytes(info);
    const QString libraryChecksum = dataChecksumText(bytes);
    // Remembered before the first write, so that an encrypted info file is not on disk while its
    // id is still unlisted. If a write then fails, the id stays listed.
    if (info.encryption)
        vqRememberEncryptedWorkspace(info.workspaceId);
    // The file that is read goes first. A throw here leaves the hidden copy unwritten, and a throw
    // from either write leaves m_workspaceId as it was.
    writeRaw({infoFileName.toString()}, bytes);
    writeRaw({hiddenInfoFileName.toString()}, bytes);
    m_workspaceId = info.workspaceId;
    return libraryChecksum;
}
