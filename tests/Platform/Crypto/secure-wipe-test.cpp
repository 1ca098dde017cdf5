/*
 * Checks that wiping overwrites a buffer in place when it has one owner, and only lets go of it
 * when it is shared.
 */
#include "Platform/Crypto/secure-wipe.h"

#include <gtest/gtest.h>

namespace {

using platform::crypto::wipe;

TEST(SecureWipe, OverwritesTheOnlyCopyInPlace)
{
    QByteArray secret("correct horse");
    // Makes this the sole owner of its buffer, the case in which wiping overwrites.
    secret.detach();
    const char *buffer = secret.constData();
    wipe(secret);
    // The same address and an unchanged length of 13 show that the original buffer was zeroed, not
    // swapped for a new one.
    EXPECT_EQ(secret.constData(), buffer);
    EXPECT_EQ(secret, QByteArray(13, '\0'));

    QString password = QStringLiteral("battery staple");
    // A QStringLiteral lives in static data; detaching copies it to a writable heap buffer.
    password.detach();
    const QChar *characters = password.constData();
    wipe(password);
    EXPECT_EQ(password.constData(), characters);
    EXPECT_EQ(password, QString(14, QChar(0)));
}

TEST(SecureWipe, ReleasesASharedCopyAndLeavesTheOtherOwnerAlone)
{
    // Overwriting would first detach and so wipe only a fresh copy.
    QString password = QStringLiteral("battery staple");
    password.detach();
    const QString other = password;
    wipe(password);
    EXPECT_TRUE(password.isEmpty());
    EXPECT_EQ(other, QStringLiteral("battery staple"));
}

} // namespace
