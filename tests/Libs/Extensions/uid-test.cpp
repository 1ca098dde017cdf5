/*
 * Tests the Base32 encoding, the byte order of a UUID and the uids made from both ideas. Fixed
 * inputs pin the alphabet and the padding, and a loop checks the shape of fresh uids.
 */
#include "Libs/Extensions/uid.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

TEST(Base32, EncodesAlphabetInBitOrderAndPadsLastGroup)
{
    // Five bits make one character, and the last group is filled with zero bits on the right. ff
    // gives 11111 and 11100, indices 31 and 28, so "zw"; 16 bytes are 128 bits and need 26
    // characters.
    const struct
    {
        QByteArray input;
        QString expected;
    } cases[] = {
        {QByteArray(), QString()},
        {hex("00"), "00"},
        {hex("ff"), "zw"},
        {hex("0000"), "0000"},
        {hex("000000"), "00000"},
        {hex("00000000"), "0000000"},
        {hex("0000000000"), "00000000"},
        // Indices 0 to 31 in order: every letter of the alphabet at its place.
        {hex("00443214c74254b635cf84653a56d7c675be77df"), "0123456789abcdefghjkmnpqrtuvwxyz"},
        {QByteArray(16, '\0'), QString(26, QLatin1Char('0'))},
        {QByteArray(16, '\xff'), QString(25, QLatin1Char('z')) + QLatin1Char('w')},
    };
    for (const auto &c : cases)
        EXPECT_EQ(vqBase32Encode(c.input), c.expected) << c.input.toHex().constData();
}

TEST(Uid, UuidBytesFollowTextualOrder)
{
    const QUuid uuid(QStringLiteral("00112233-4455-6677-8899-aabbccddeeff"));
    EXPECT_EQ(vqUUIDData(uuid), hex("00112233445566778899aabbccddeeff"));
    EXPECT_EQ(vqBase32Encode(vqUUIDData(uuid)), QStringLiteral("008j4cu4ank7f24tnaxwtqfezw"));
}

TEST(Uid, NewUidsHaveTheUidShapeAndDiffer)
{
    const QString alphabet = QStringLiteral("0123456789abcdefghjkmnpqrtuvwxyz");
    // The 26th character holds the last 3 of 128 bits and two zero bits, so its index is a
    // multiple of 4.
    const QString lastCharacters = QStringLiteral("048cgmrw");
    QSet<QString> seen;
    for (int i = 0; i < 500; ++i) {
        const QString uid = vqUUID();
        ASSERT_EQ(uid.size(), 26) << uid.toStdString();
        for (const QChar c : uid)
            ASSERT_TRUE(alphabet.contains(c)) << uid.toStdString();
        ASSERT_TRUE(lastCharacters.contains(uid.back())) << uid.toStdString();
        seen.insert(uid);
    }
    EXPECT_EQ(seen.size(), 500);
}

} // namespace
