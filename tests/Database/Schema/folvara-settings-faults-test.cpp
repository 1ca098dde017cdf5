#include "Database/Schema/folvara-settings.h"
#include "Platform/Archive/property-list.h"
#include "support/full-disk.h"
#include "support/test-environment.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

QString settingsFileWith(const QByteArray &contents)
{
    const QString path
        = testenv::makeTempFolder(QStringLiteral("settings")) + QStringLiteral("/Settings.plist");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
    return path;
}

} // namespace

// A settings write on a full disk: false, the file of before stays byte for byte, the change
// stays in memory and reaches the file once there is room.
TEST(FolvaraSettingsFaults, AFailedWriteKeepsTheOldFileAndTheChange)
{
    const QString path = settingsFileWith(
        platform::dataFromPropertyList(QVariantMap {{QStringLiteral("K"), QStringLiteral("old")}},
                                       platform::PropertyListFormat::xml));
    const QByteArray old = testenv::fileBytes(path);
    QKFolvaraSettings settings(path);
    settings.setObjectForKeyedSubscript(QStringLiteral("new"), QStringLiteral("K"));
    {
        FullDisk full;
        if (!full.available())
            GTEST_SKIP() << "the file size limit cannot be set here";
        EXPECT_FALSE(settings.synchronize());
    }
    EXPECT_EQ(testenv::fileBytes(path), old);
    EXPECT_TRUE(settings.isDirty());
    EXPECT_TRUE(settings.synchronize());
    EXPECT_EQ(platform::propertyListFromData(testenv::fileBytes(path)).toMap().value("K"),
              QStringLiteral("new"));
}

// A damaged settings file gives the defaults, and is not written over until something is
// changed: reading alone loses nothing that a repair could still recover.
TEST(FolvaraSettingsFaults, ADamagedFileIsReadAsDefaultsAndLeftAlone)
{
    for (const QByteArray &damaged :
         {QByteArray(64, '\0'), QByteArray("bplist00\x01\x02"), QByteArray("<plist><dict><key>")}) {
        SCOPED_TRACE(damaged.toStdString());
        const QString path = settingsFileWith(damaged);
        {
            QKFolvaraSettings settings(path, {{QStringLiteral("A"), 1}});
            EXPECT_EQ(settings.data(), QVariantMap({{QStringLiteral("A"), 1}}));
            EXPECT_FALSE(settings.isDirty());
        }
        EXPECT_EQ(testenv::fileBytes(path), damaged);
    }
}
