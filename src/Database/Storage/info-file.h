#pragma once

#include <QByteArrayView>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <optional>

// The info file "info.json" at the top of every library folder: it marks the folder as a
// library, states the folder format and names the library; for an encrypted library it holds
// the record from which the password is turned into the key and tested. Its exact bytes are the
// library checksum, on which every client's hash chain starts. The hidden ".info.json" is an
// identical copy; only "info.json" is read.

inline constexpr QStringView infoFileName = u"info.json";
inline constexpr QStringView hiddenInfoFileName = u".info.json";
inline constexpr qint64 infoFileApiVersion = 5; // written by new libraries
inline constexpr QStringView infoFileWorkspaceType = u"folvara2";

// How the library key is derived and tested. Every member is optional on reading; writers
// write all six.
struct SyncEncryptionInfo
{
    std::optional<QString> algorithm {}; // "aes-256-gcm"; not read
    std::optional<QString> kdf {}; // "pbkdf2"; not read
    std::optional<QString> kdfHash {}; // "sha256"; not read
    std::optional<qint64> kdfIterations {}; // 100000 when absent
    std::optional<QString> salt {}; // 16 bytes, standard base64 without "="
    std::optional<QString> verify {}; // the sealed password test value, base64 without "="

    bool operator==(const SyncEncryptionInfo &) const = default;
};

struct SyncInfoFile
{
    qint64 apiVersion = infoFileApiVersion;
    std::optional<QString> createClientId {};
    qint64 createDate = 0; // whole seconds since 1970-01-01 00:00 UTC
    std::optional<QString> createDeviceId {};
    std::optional<SyncEncryptionInfo> encryption {}; // present exactly in encrypted libraries
    QString workspaceId {};
    QString workspaceType {};

    bool operator==(const SyncInfoFile &) const = default;
};

// The JSON object of the record; absent optional members are left out, never null.
QVariantMap syncInfoFileJson(const SyncInfoFile &info);
// The bytes of the file: the JSON object pretty printed with sorted keys. Their checksum text is
// the library checksum.
QByteArray syncInfoFileBytes(const SyncInfoFile &info);
// The record of the file's bytes. "apiVersion", "createDate", "workspaceId" and
// "workspaceType" are required; a missing required member or a member of the wrong type throws
// VqJSONError, as does text that is no JSON object. Other keys are ignored.
SyncInfoFile syncInfoFileFromJson(QByteArrayView json);

// What the library opener requires of a read info file, checked in this order: the workspace
// type must be exactly "folvara2" (else invalidFormat), then the API version 5 or lower (else
// newerVersionRequired). The opener turns the verdict into its own error.
enum class InfoFileVerdict { usable, invalidFormat, newerVersionRequired };
InfoFileVerdict checkInfoFileForOpening(const SyncInfoFile &info);

// The info file of a folder that is not open (to recognise a library): the URL names the
// folder, or "info.json" itself. Read directly, without a storage. Nothing for no URL, and
// nothing with a routine log line "Error reading file: <url> <error>" for a missing, unreadable
// or invalid file.
std::optional<SyncInfoFile> readInfoFile(const std::optional<QUrl> &url);
