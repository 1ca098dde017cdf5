/*
 * Tests the settings store, which lays the entries of a property list file over given defaults and
 * then works in memory. Changes mark the store dirty and reach the file through synchronize(),
 * through setValueForUndefinedKey() or when the store is destroyed. The tests look at both sides:
 * the store's own answers, and the file read back separately. A failed write must leave the store
 * dirty with its changes, so that a later attempt can still save them.
 */
#include "Database/Schema/folvara-settings.h"
#include "Platform/Archive/property-list.h"
#include "Platform/Files/bookmark.h"
#include "Platform/Files/file-io.h"
#include "Platform/Foundation/error.h"
#include "support/hang-guard.h"
#include "support/test-environment.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

const QByteArray storedXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
	<key>A</key>
	<integer>2</integer>
	<key>B</key>
	<integer>3</integer>
</dict>
</plist>
)";

// The default argument is a null array, which yields a path with no file behind it. An empty but
// non-null array would create an empty file.
QString settingsFile(const QByteArray &contents = {})
{
    const QString path
        = testenv::makeTempFolder(QStringLiteral("settings")) + QStringLiteral("/Settings.plist");
    if (!contents.isNull()) {
        // The file object closes at the end of this block, so the bytes are on disk before a store
        // opens the path.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    return path;
}

QVariantMap storedMap(const QString &path)
{
    // A root that isn't a dictionary turns into an empty map here.
    return platform::propertyListFromData(platform::readFile(path)).toMap();
}

TEST(FolvaraSettings, FileEntriesReplaceDefaultsForEveryKindOfLocation)
{
    const QString path = settingsFile(storedXml);
    const QVariantMap defaults {{QStringLiteral("A"), 1}, {QStringLiteral("C"), 4}};
    // The same file is named in three ways: as a path, as a URL and as bookmark data.
    const QVariantList locations {path, QUrl::fromLocalFile(path),
                                  platform::bookmarkData(QUrl::fromLocalFile(path))};
    for (const QVariant &location : locations) {
        QKFolvaraSettings settings(location, defaults);
        // A is in both places and the file's 2 beats the default 1. B comes from the file alone,
        // and C keeps its default 4.
        EXPECT_EQ(settings.objectForKeyedSubscript(QStringLiteral("A")), qint64(2));
        EXPECT_EQ(settings.objectForKeyedSubscript(QStringLiteral("B")), qint64(3));
        EXPECT_EQ(settings.valueForUndefinedKey(QStringLiteral("C")), 4);
        EXPECT_EQ(settings.url(), QUrl::fromLocalFile(path));
        // Merging in defaults the file lacks doesn't count as a change.
        EXPECT_FALSE(settings.isDirty());
    }
}

TEST(FolvaraSettings, LocationsWithoutFileGiveAStoreInMemory)
{
    // No value, an empty path, a web address, bytes that are no bookmark and a number all fail to
    // name a local file.
    const QVariantList locations {QVariant(), QString(), QUrl(QStringLiteral("https://x.test/s")),
                                  QByteArray("not a bookmark"), 17};
    for (const QVariant &location : locations) {
        QKFolvaraSettings settings(location, {{QStringLiteral("A"), 1}});
        EXPECT_TRUE(settings.url().isEmpty());
        EXPECT_EQ(settings.data(), QVariantMap({{QStringLiteral("A"), 1}}));
        settings.setObjectForKeyedSubscript(2, QStringLiteral("A"));
        // With nowhere to write, synchronizing still succeeds and clears the dirty mark.
        EXPECT_TRUE(settings.synchronize());
        EXPECT_FALSE(settings.isDirty());
    }
    QKFolvaraSettings empty;
    EXPECT_TRUE(empty.data().isEmpty());
}

TEST(FolvaraSettings, FilesWithoutADictionaryAreIgnored)
{
    // The first text is a well-formed list with an array as its root; the others are damaged or
    // cut in half. All leave the defaults in force.
    for (const QByteArray &contents :
         {QByteArray("<plist version=\"1.0\"><array><string>x</string></array></plist>"),
          QByteArray("bplist00 damaged"), storedXml.left(storedXml.size() / 2)}) {
        QKFolvaraSettings settings(settingsFile(contents), {{QStringLiteral("A"), 1}});
        EXPECT_EQ(settings.data(), QVariantMap({{QStringLiteral("A"), 1}}));
    }
}

TEST(FolvaraSettings, OnlyRealChangesNotifyAndMakeTheStoreDirty)
{
    QKFolvaraSettings settings(settingsFile(storedXml));
    QSignalSpy willChange(&settings, &QKFolvaraSettings::valueWillChange);
    QSignalSpy didChange(&settings, &QKFolvaraSettings::valueDidChange);

    // A already holds 2, and the next line removes a key that isn't there. Neither may emit a
    // signal or mark the store dirty.
    settings.setObjectForKeyedSubscript(qint64(2), QStringLiteral("A"));
    settings.setObjectForKeyedSubscript(QVariant(), QStringLiteral("absent"));
    EXPECT_EQ(didChange.count(), 0);
    EXPECT_FALSE(settings.isDirty());

    // An invalid variant removes the key instead of storing an empty value.
    settings.setObjectForKeyedSubscript(QVariant(), QStringLiteral("B"));
    EXPECT_FALSE(settings.objectForKeyedSubscript(QStringLiteral("B")).isValid());
    EXPECT_FALSE(settings.data().contains(QStringLiteral("B")));
    ASSERT_EQ(willChange.count(), 1);
    ASSERT_EQ(didChange.count(), 1);
    EXPECT_EQ(didChange.at(0).at(0), QStringLiteral("B"));
    EXPECT_TRUE(settings.isDirty());
}

TEST(FolvaraSettings, ObserversMayWaitForThreadsThatReadTheStore)
{
    const testenv::HangGuard guard("a settings observer waiting for a reader on another thread");
    QKFolvaraSettings settings(settingsFile(storedXml));
    QVariant seenBefore;
    QVariant seenAfter;
    const auto readOnOtherThread = [&](QVariant &seen) {
        // The observer blocks until this reader ends. If the store held a lock that reading needs
        // while it emits, the two would wait for each other forever.
        std::thread reader([&] { seen = settings.objectForKeyedSubscript(QStringLiteral("A")); });
        reader.join();
    };
    // A direct connection runs the observer inside the setter, so the first reader must still see
    // 2 and the second one 5.
    QObject::connect(
        &settings, &QKFolvaraSettings::valueWillChange, &settings,
        [&] { readOnOtherThread(seenBefore); }, Qt::DirectConnection);
    QObject::connect(
        &settings, &QKFolvaraSettings::valueDidChange, &settings,
        [&] { readOnOtherThread(seenAfter); }, Qt::DirectConnection);
    EXPECT_TRUE(settings.setValueForUndefinedKey(qint64(5), QStringLiteral("A")));
    EXPECT_EQ(seenBefore, qint64(2));
    EXPECT_EQ(seenAfter, qint64(5));
}

TEST(FolvaraSettings, SubscriptChangesReachTheFileOnlyWhenSynchronized)
{
    const QString path = settingsFile(storedXml);
    QKFolvaraSettings settings(path);
    settings.setObjectForKeyedSubscript(QStringLiteral("new"), QStringLiteral("C"));
    EXPECT_EQ(platform::readFile(path), storedXml);

    EXPECT_TRUE(settings.synchronize());
    EXPECT_FALSE(settings.isDirty());
    EXPECT_EQ(storedMap(path).value(QStringLiteral("C")), QStringLiteral("new"));
    // Writing saves the whole dictionary, so the untouched entry A is still in the file.
    EXPECT_EQ(storedMap(path).value(QStringLiteral("A")), qint64(2));

    // A clean store does not touch the file.
    ASSERT_TRUE(QFile::remove(path));
    // The file was removed so that a needless write would show up by bringing it back.
    EXPECT_TRUE(settings.synchronize());
    EXPECT_FALSE(QFile::exists(path));
}

TEST(FolvaraSettings, KeyValueCodingWritesAtOnceAndDestructionWritesTheRest)
{
    const QString path = settingsFile();
    {
        QKFolvaraSettings settings(path);
        EXPECT_TRUE(settings.setValueForUndefinedKey(true, QStringLiteral("kvc")));
        // This setter has written the file before it returns, even though none existed.
        EXPECT_EQ(storedMap(path), QVariantMap({{QStringLiteral("kvc"), true}}));
        settings.setObjectForKeyedSubscript(2.5, QStringLiteral("later"));
        EXPECT_FALSE(storedMap(path).contains(QStringLiteral("later")));
    }
    // Leaving the block destroyed the store, which wrote the value still pending.
    EXPECT_EQ(storedMap(path),
              QVariantMap({{QStringLiteral("kvc"), true}, {QStringLiteral("later"), 2.5}}));
    EXPECT_TRUE(platform::readFile(path).startsWith("<?xml"));
}

TEST(FolvaraSettings, ReplacingTheDictionaryIsAChange)
{
    const QString path = settingsFile(storedXml);
    QKFolvaraSettings settings(path);
    // Setting equal contents is no change. Different contents replace the old ones entirely, so A
    // and B are gone from the file afterwards.
    settings.setData(settings.data());
    EXPECT_FALSE(settings.isDirty());
    settings.setData({{QStringLiteral("Z"), QStringLiteral("z")}});
    EXPECT_TRUE(settings.isDirty());
    EXPECT_TRUE(settings.synchronize());
    EXPECT_EQ(storedMap(path), QVariantMap({{QStringLiteral("Z"), QStringLiteral("z")}}));
}

// Expects a store whose file can't be written. A failure shows as false from synchronize() and
// setValueForUndefinedKey() but as an exception from flush(), and the store stays dirty
// throughout.
void expectFailedWriteKeepsChanges(QKFolvaraSettings &settings)
{
    settings.setObjectForKeyedSubscript(QStringLiteral("kept"), QStringLiteral("K"));
    EXPECT_FALSE(settings.synchronize());
    EXPECT_TRUE(settings.isDirty());
    EXPECT_THROW(settings.flush(), platform::Error);
    EXPECT_TRUE(settings.isDirty());
    EXPECT_FALSE(settings.setValueForUndefinedKey(1, QStringLiteral("L")));
    EXPECT_EQ(settings.objectForKeyedSubscript(QStringLiteral("K")), QStringLiteral("kept"));
}

TEST(FolvaraSettings, FailedWriteKeepsTheStoreDirty)
{
    // The folder that should hold the file is a file, so the write fails even for root.
    const QString blocker
        = testenv::makeTempFolder(QStringLiteral("settings")) + QStringLiteral("/blocker");
    // Opening for writing creates an empty file, and the temporary object closes it at once.
    QFile(blocker).open(QIODevice::WriteOnly);
    const QString path = blocker + QStringLiteral("/Settings.plist");
    QKFolvaraSettings settings(path);
    expectFailedWriteKeepsChanges(settings);

    // Once the write can succeed, the kept changes reach the file.
    ASSERT_TRUE(QFile::remove(blocker));
    // Nothing stands at the blocker's path now, so the write has to create the folder as well.
    EXPECT_TRUE(settings.synchronize());
    EXPECT_FALSE(settings.isDirty());
    EXPECT_EQ(storedMap(path).value(QStringLiteral("K")), QStringLiteral("kept"));
}

TEST(FolvaraSettings, FailedWriteIntoAReadOnlyFolderKeepsTheStoreDirty)
{
    // Root ignores folder permissions, but not a read-only file system.
    const bool root = geteuid() == 0;
    const QString folder
        = root ? QStringLiteral("/proc") : testenv::makeTempFolder(QStringLiteral("settings"));
    if (!root) {
        // Read and execute rights let the folder be listed and entered, but no file can be created
        // in it.
        ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    {
        QKFolvaraSettings settings(folder + QStringLiteral("/Settings.plist"));
        expectFailedWriteKeepsChanges(settings);
        EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/Settings.plist")));
    }
    // The store is gone by now, so its last attempt to write also met the read-only folder.
    // Restoring the rights lets the temporary folder be cleaned up.
    if (!root)
        QFile::setPermissions(
            folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(FolvaraSettings, ValueWithoutPropertyListFormIsNotLost)
{
    QKFolvaraSettings settings(settingsFile());
    // Here the folder is writable and the conversion is what fails, as a URL has no property list
    // form. It must count as a failed write.
    settings.setObjectForKeyedSubscript(QVariant::fromValue(QUrl(QStringLiteral("x:y"))),
                                        QStringLiteral("url"));
    EXPECT_FALSE(settings.synchronize());
    EXPECT_TRUE(settings.isDirty());
}

} // namespace
