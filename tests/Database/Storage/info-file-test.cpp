/*
 * Checks how a library's info record is written, read back and judged. A storage writes the record
 * and returns a checksum of its bytes; readInfoFile and readStorageInfoFile then read it, the
 * first answering a bad file with an empty result and the second with an exception. Whether a
 * readable record may be opened is a separate question, put to checkInfoFileForOpening. Reading
 * through a storage also settles which file extension it uses for the library's format.
 */
#include "Database/Storage/info-file.h"
#include "Database/Storage/storage-error.h"
#include "Database/Storage/storage-system.h"
#include "Libs/Extensions/checksum-text.h"
#include "Libs/Extensions/json-error.h"
#include "Libs/Extensions/json-reader.h"
#include "Libs/Extensions/json-writer.h"
#include "Libs/Extensions/uid.h"
#include "Platform/Files/file-error.h"
#include "Settings/UserDefaults/device-id.h"
#include "support/log-capture.h"
#include "support/test-environment.h"

#include <QDateTime>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened gives empty bytes, the same as an empty file, so equal results
// alone do not prove that both files exist.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces any earlier content. The bytes are flushed when the QFile is destroyed on return, so a
// reader called next sees them.
void putFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The workspace id is new on each call, so tests that compare records keep one and copy it.
SyncInfoFile record(qint64 apiVersion = 5)
{
    return {.apiVersion = apiVersion,
            .createClientId = QStringLiteral("client"),
            .createDate = 1700000000,
            .createDeviceId = std::nullopt,
            .encryption = std::nullopt,
            .workspaceId = vqUUID(),
            .workspaceType = QStringLiteral("folvara2")};
}

TEST(InfoFile, NewLibrariesWriteInfoJsonAndItsHiddenCopyAlike)
{
    const QString root = testenv::makeTempFolder(QStringLiteral("info"));
    VqStorageSystem storage(QUrl::fromLocalFile(root));
    // Taken before the write, so that the stored date can be bounded from both sides without a
    // fixed clock.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const QString checksum
        = storage.writeNewInfoFile(QStringLiteral("w/s"), QStringLiteral("client"), std::nullopt);

    const QByteArray bytes = fileBytes(root + QStringLiteral("/info.json"));
    EXPECT_EQ(fileBytes(root + QStringLiteral("/.info.json")), bytes);
    EXPECT_EQ(checksum, dataChecksumText(bytes));
    EXPECT_EQ(storage.checksum({QStringLiteral("info.json")}), checksum);
    EXPECT_FALSE(storage.encryptionKey());

    const QVariantMap json = vqJSONParse(bytes).toMap();
    // A QVariantMap lists its keys sorted. No encryption key appears, as an unencrypted library
    // leaves the entry out instead of writing null.
    EXPECT_EQ(json.keys(),
              (QStringList {"apiVersion", "createClientId", "createDate", "createDeviceId",
                            "workspaceId", "workspaceType"}));
    EXPECT_EQ(json.value("apiVersion"), QVariant(qint64(5)));
    EXPECT_EQ(json.value("workspaceType"), QVariant(QStringLiteral("folvara2")));
    EXPECT_EQ(json.value("workspaceId"), QVariant(QStringLiteral("w/s")));
    EXPECT_EQ(json.value("createClientId"), QVariant(QStringLiteral("client")));
    EXPECT_EQ(json.value("createDeviceId"), QVariant(vqDeviceId()));
    EXPECT_EQ(json.value("createDate").typeId(), QMetaType::LongLong) << "whole seconds";
    EXPECT_GE(json.value("createDate").toLongLong(), before);
    EXPECT_LE(json.value("createDate").toLongLong(), QDateTime::currentSecsSinceEpoch());

    // Sorted keys, one a line, and "/" as it is.
    const QString text = QString::fromUtf8(bytes);
    EXPECT_TRUE(text.startsWith(QStringLiteral("{\n  \"apiVersion\" : 5,\n  \"createClientId\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"workspaceId\" : \"w/s\"")));
}

TEST(InfoFile, TheLibraryChecksumFollowsTheBytes)
{
    VqStorageSystem storage(QUrl::fromLocalFile(testenv::makeTempFolder(QStringLiteral("info"))));
    const SyncInfoFile info = record();
    const QString first = storage.writeInfoFile(info);
    // Writing the same record twice must give the same bytes, so nothing such as the time of
    // writing may enter the file.
    EXPECT_EQ(storage.writeInfoFile(info), first);
    SyncInfoFile changed = info;
    changed.createDate += 1;
    EXPECT_NE(storage.writeInfoFile(changed), first);
}

TEST(InfoFile, BothReadersReadTheRecordThatWasWritten)
{
    const QString root = testenv::makeTempFolder(QStringLiteral("info"));
    VqStorageSystem storage(QUrl::fromLocalFile(root));
    // Version 6 is newer than the opener accepts, yet both readers must return it: refusing it is
    // left to checkInfoFileForOpening.
    SyncInfoFile info = record(6);
    info.createDeviceId = QStringLiteral("device");
    storage.writeInfoFile(info);

    // The URL may name the library folder or info.json itself.
    EXPECT_EQ(readInfoFile(QUrl::fromLocalFile(root)), info);
    EXPECT_EQ(readInfoFile(QUrl::fromLocalFile(root + QStringLiteral("/info.json"))), info);
    EXPECT_EQ(storage.readStorageInfoFile(), info);
    EXPECT_FALSE(readInfoFile(std::nullopt));
}

TEST(InfoFile, TheOpenerRefusesOtherTypesAndNewerVersions)
{
    SyncInfoFile info = record();
    EXPECT_EQ(checkInfoFileForOpening(info), InfoFileVerdict::usable);
    info.apiVersion = 6;
    EXPECT_EQ(checkInfoFileForOpening(info), InfoFileVerdict::newerVersionRequired);
    // The version is still 6 here, so this also shows that a wrong type is reported ahead of a
    // version that is too new.
    info.workspaceType = QStringLiteral("folvara1");
    EXPECT_EQ(checkInfoFileForOpening(info), InfoFileVerdict::invalidFormat);
    info.workspaceType = QString();
    EXPECT_EQ(checkInfoFileForOpening(info), InfoFileVerdict::invalidFormat);
}

TEST(InfoFile, AFileLackingARequiredKeyIsNoLibrary)
{
    const QString root = testenv::makeTempFolder(QStringLiteral("info"));
    const QVariantMap complete = syncInfoFileJson(record());
    for (const QString &key :
         QStringList {"apiVersion", "createDate", "workspaceId", "workspaceType"}) {
        // Starts from the complete map each round, so exactly one key is missing.
        QVariantMap json = complete;
        json.remove(key);
        putFile(root + QStringLiteral("/info.json"), vqJSONEncode(json));
        // A new capture per round keeps the count below to the lines of this one read.
        LogCapture log;
        EXPECT_FALSE(readInfoFile(QUrl::fromLocalFile(root))) << key.toStdString();
        const QStringList lines = log.messages(VqLogLevel_info);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Error reading file: file://")));
        // The same file makes the storage reader throw where readInfoFile logs and returns
        // nothing.
        EXPECT_THROW(VqStorageSystem(QUrl::fromLocalFile(root)).readStorageInfoFile(), VqJSONError);
    }
    QVariantMap wrongType = complete;
    // The text "5" is not taken for the number 5.
    wrongType.insert(QStringLiteral("apiVersion"), QStringLiteral("5"));
    putFile(root + QStringLiteral("/info.json"), vqJSONEncode(wrongType));
    EXPECT_FALSE(readInfoFile(QUrl::fromLocalFile(root)));
    QVariantMap extra = complete;
    // Unknown keys are ignored, so a file with additional entries stays readable.
    extra.insert(QStringLiteral("futureKey"), true);
    putFile(root + QStringLiteral("/info.json"), vqJSONEncode(extra));
    EXPECT_TRUE(readInfoFile(QUrl::fromLocalFile(root)));
}

TEST(InfoFile, TheStorageReaderNeedsTheFileAndMarksOldFormats)
{
    const QString root = testenv::makeTempFolder(QStringLiteral("info"));
    VqStorageSystem storage(QUrl::fromLocalFile(root));
    // No file and an empty file are different failures: the first is a FileError, the second a
    // VqStorageError with noData.
    EXPECT_THROW(storage.readStorageInfoFile(), platform::FileError);
    putFile(root + QStringLiteral("/info.json"), QByteArray());
    try {
        storage.readStorageInfoFile();
        ADD_FAILURE() << "read an empty file";
    } catch (const VqStorageError &error) {
        EXPECT_EQ(error.code(), VqStorageError::Code::noData);
    }

    for (const qint64 version : {3, 4, 5}) {
        // A new storage per version keeps the extension found for one from carrying over to the
        // next.
        VqStorageSystem current(QUrl::fromLocalFile(root));
        current.writeInfoFile(record(version));
        current.readStorageInfoFile();
        EXPECT_EQ(current.fileExtension(), QStringLiteral(".dat")) << version;
    }
    VqStorageSystem old(QUrl::fromLocalFile(root));
    // Version 2 lies just below the versions tried above, and its data files have no extension.
    old.writeInfoFile(record(2));
    old.readStorageInfoFile();
    EXPECT_EQ(old.fileExtension(), QString());
}

} // namespace
