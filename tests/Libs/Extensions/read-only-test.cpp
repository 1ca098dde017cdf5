/*
 * Tests vqSetReadOnly on a real file in a temporary folder: setting the state, setting it again
 * and taking it back. It then checks that URLs without an existing local file are refused.
 */
#include "Libs/Extensions/read-only.h"
#include "support/test-environment.h"

#include <QFile>
#include <gtest/gtest.h>

TEST(ReadOnly, TogglesTheWritePermissionOfAFile)
{
    const QString path = testenv::makeTempFolder() + QStringLiteral("/receipt.pdf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Adds group write on top of what the file was created with, so that clearing the owner's bit
    // alone would not pass.
    QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteGroup);
    const QUrl url = QUrl::fromLocalFile(path);
    // The permission bits; WriteUser tells what this user may do, always true for root.
    constexpr QFile::Permissions anyWrite
        = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;

    ASSERT_TRUE(vqSetReadOnly(url, true));
    EXPECT_FALSE(QFile::permissions(path) & anyWrite);
    EXPECT_TRUE(QFile::permissions(path) & QFile::ReadOwner);
    EXPECT_TRUE(vqSetReadOnly(url, true)); // already read-only
    ASSERT_TRUE(vqSetReadOnly(url, false));
    // Only the owner's bit is required to return; nothing is said about group and others.
    EXPECT_TRUE(QFile::permissions(path) & QFile::WriteOwner);
}

TEST(ReadOnly, RefusesWhatIsNotAnExistingFile)
{
    EXPECT_FALSE(vqSetReadOnly(QUrl(QStringLiteral("https://example.com/receipt.pdf")), true));
    EXPECT_FALSE(vqSetReadOnly(QUrl(), true));
    const QString missing = testenv::makeTempFolder() + QStringLiteral("/missing.pdf");
    EXPECT_FALSE(vqSetReadOnly(QUrl::fromLocalFile(missing), true));
    // A refusal must not create the file as a side effect.
    EXPECT_FALSE(QFile::exists(missing));
}
