/*
 * Pins the text form of asset URLs in both directions. Client id, index and name form the path,
 * while type, size and checksum are the query items t, s and d. Writing is compared with exact
 * texts, because stored URLs have to stay readable; reading is more lenient about order and signs
 * but refuses a URL that lacks an essential part. Refusals log one warning each, whereas absent or
 * unparsable text is passed over silently. File names made from an asset are checked separately
 * from the name itself, which has to survive unchanged.
 */
#include "Database/Assets/asset-url.h"
#include "support/log-capture.h"

#include <gtest/gtest.h>

namespace {

const QString clientId = QStringLiteral("0123456789abcdefghjkmnpqrw");
// Holds both "-" and "_", which are written without escaping, so the tests can append it to the
// expected URL as it stands.
const QString checksum = QStringLiteral("47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFU");

AssetInfo sampleInfo()
{
    return {.clientId = clientId,
            .index = 1234,
            .size = 5120,
            .type = QStringLiteral("application/pdf"),
            .checksum = checksum,
            .name = QStringLiteral("Invoice 2024.pdf")};
}

TEST(AssetUrl, IsWrittenInItsStoredForm)
{
    // The space in the name becomes %20 and never "+", and the slash of the type is escaped too.
    EXPECT_EQ(assetUrlFromAssetInfo(sampleInfo()),
              QStringLiteral("asset:///0123456789abcdefghjkmnpqrw/1234/Invoice%202024.pdf"
                             "?t=application%2Fpdf&s=5120&d=")
                  + checksum);
    const AssetContent content {.size = -3, .type = {}, .name = {}, .checksum = {}};
    // The writer does not check its values: negative numbers are written as given, and an empty
    // client id leaves an empty path segment, hence the four slashes.
    EXPECT_EQ(assetUrlFromAssetContent(content, {}, -7),
              QStringLiteral("asset:////-7/?t=&s=-3&d="));
}

TEST(AssetUrl, EncodesAllButTheSixtySixUnreservedCharacters)
{
    // 52 letters, 10 digits and the four signs "-", ".", "_" and "~".
    EXPECT_EQ(assetUrlAllowedCharacters().size(), 66);
    AssetInfo info = sampleInfo();
    info.name = QString::fromLatin1(assetUrlAllowedCharacters());
    EXPECT_TRUE(assetUrlFromAssetInfo(info).contains(
        QStringLiteral("/1234/") + QString::fromLatin1(assetUrlAllowedCharacters())
        + QStringLiteral("?t=")));
    const struct
    {
        QString name;
        // Escapes are made per UTF-8 byte, so "€" turns into three of them. The percent sign is
        // escaped as well, or "50%25" could not be told from "50%" when read.
        QString written;
    } cases[] = {
        {QStringLiteral("a/b"), QStringLiteral("a%2Fb")},
        {QStringLiteral("ä"), QStringLiteral("%C3%A4")},
        {QStringLiteral("a b"), QStringLiteral("a%20b")},
        {QStringLiteral("50%+1"), QStringLiteral("50%25%2B1")},
        {QStringLiteral("?&=#"), QStringLiteral("%3F%26%3D%23")},
        {QStringLiteral("€"), QStringLiteral("%E2%82%AC")},
    };
    for (const auto &c : cases) {
        // The search text spans from the index to the query, so it matches only if the complete
        // name is written as expected.
        info.name = c.name;
        EXPECT_TRUE(assetUrlFromAssetInfo(info).contains(QStringLiteral("/1234/") + c.written
                                                         + QStringLiteral("?t=")))
            << assetUrlFromAssetInfo(info).toStdString();
    }
}

TEST(AssetUrl, ReadsBackWhatWasWritten)
{
    const QStringList names {QStringLiteral("Invoice 2024.pdf"), QStringLiteral("50% + more.pdf"),
                             QStringLiteral("Bürobedarf Müller €.pdf"), QString()};
    for (const QString &name : names) {
        AssetInfo info = sampleInfo();
        info.name = name;
        EXPECT_EQ(assetInfoFromAssetUrl(assetUrlFromAssetInfo(info)), info) << name.toStdString();
    }
    // Libraries carry names with "/", "%", "+" and non-ASCII letters: they come back unchanged,
    // and only their file-name form is made safe.
    const struct
    {
        QString name;
        // The stem is the last segment of the name, which keeps a name such as "../../etc/passwd"
        // from leaving the target folder. If that segment is empty or "..", the index takes its
        // place, here 1234.
        QString stem;
    } named[] = {
        {QStringLiteral("März/2024.pdf"), QStringLiteral("2024.pdf")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("passwd")},
        {QStringLiteral("a/.."), QStringLiteral("1234")},
        {QStringLiteral(".."), QStringLiteral("1234")},
        {QStringLiteral("50%+1/x+y.pdf"), QStringLiteral("x+y.pdf")},
        {QString(), QStringLiteral("1234")},
    };
    for (const auto &c : named) {
        AssetInfo info = sampleInfo();
        info.name = c.name;
        const QString url = assetUrlFromAssetInfo(info);
        const std::optional<AssetInfo> read = assetInfoFromAssetUrl(url);
        ASSERT_TRUE(read) << url.toStdString();
        EXPECT_EQ(read->name, c.name) << url.toStdString();
        EXPECT_EQ(assetFileNameStem(*read), c.stem) << c.name.toStdString();
    }
    // A name may also arrive with bare slashes. Everything after the index belongs to it, with
    // empty segments left out, so "a//b" is read as "a/b".
    EXPECT_EQ(assetInfoFromAssetUrl(QStringLiteral("asset:///C/5/a//b?s=1&d=k"))->name,
              QStringLiteral("a/b"));
    AssetInfo withNul = sampleInfo();
    withNul.name = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    // A NUL cannot be part of a file name and is replaced by an underscore.
    EXPECT_EQ(assetFileNameStem(withNul), QStringLiteral("a_b"));

    // Empty type and checksum stay empty; a negative index is read back.
    const AssetInfo bare {.clientId = clientId, .index = -5, .size = 0};
    // The URL holds "t=" and "d=" without values. An item that is present but empty is kept as
    // empty, so the type does not turn into the default one.
    EXPECT_EQ(assetInfoFromAssetUrl(assetUrlFromAssetInfo(bare)), bare);
}

TEST(AssetUrl, ReadsItemsInAnyOrderAndSignedNumbers)
{
    // The items come in another order than the writer uses, with an unknown one between them that
    // has to be skipped.
    const auto info = assetInfoFromAssetUrl(
        QStringLiteral("asset:///C/+5/x.pdf?d=sum&x=ignored&s=+12&t=image%2Fpng"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->clientId, QStringLiteral("C"));
    EXPECT_EQ(info->index, 5);
    EXPECT_EQ(info->size, 12);
    EXPECT_EQ(info->type, QStringLiteral("image/png"));
    EXPECT_EQ(info->checksum, QStringLiteral("sum"));
    EXPECT_EQ(info->name, QStringLiteral("x.pdf"));

    // Here the t item is missing altogether, and only then does the general binary type step in.
    // The empty d item is enough to count as a checksum.
    const auto untyped = assetInfoFromAssetUrl(QStringLiteral("asset:///C/5/x?s=1&d="));
    ASSERT_TRUE(untyped);
    EXPECT_EQ(untyped->type, QStringLiteral("application/octet-stream"));
    EXPECT_EQ(untyped->checksum, QString());

    // Four slashes: the path starts with two, whose first two segments are dropped.
    const auto four = assetInfoFromAssetUrl(QStringLiteral("asset:////C/5/x?s=1&d=k"));
    ASSERT_TRUE(four);
    EXPECT_EQ(four->clientId, QStringLiteral("C"));
    EXPECT_EQ(four->index, 5);
}

TEST(AssetUrl, RefusesDefectiveTextsWithOneWarningEach)
{
    const struct
    {
        QString text;
        // The full text of the only warning. In the first row "c" is the host, not a path segment,
        // so "5" is taken as the client and "x.pdf" fails as the index. The scheme is compared
        // with its case, and 9223372036854775808 is one more than a qint64 can hold.
        QString warning;
    } cases[] = {
        {QStringLiteral("asset://c/5/x.pdf?s=1&d=k"),
         QStringLiteral("index is missing or wrong type")},
        {QStringLiteral("ASSET:///C/5/x?s=1&d=k"),
         QStringLiteral("Expected protocol 'asset', found 'ASSET'")},
        {QStringLiteral("file:///C/5/x?s=1&d=k"),
         QStringLiteral("Expected protocol 'asset', found 'file'")},
        {QStringLiteral("C/5/x?s=1&d=k"), QStringLiteral("Expected protocol 'asset', found ''")},
        {QStringLiteral("asset:///C?s=1&d=k"), QStringLiteral("only 1 parts found")},
        {QStringLiteral("asset:///?s=1&d=k"), QStringLiteral("only 0 parts found")},
        {QStringLiteral("asset:///C/5a/x?s=1&d=k"),
         QStringLiteral("index is missing or wrong type")},
        {QStringLiteral("asset:///C/9223372036854775808/x?s=1&d=k"),
         QStringLiteral("index is missing or wrong type")},
        {QStringLiteral("asset:///C/5/x?s=&d=k"), QStringLiteral("Size is missing!")},
        {QStringLiteral("asset:///C/5/x?t=a&d=k"), QStringLiteral("Size is missing!")},
        {QStringLiteral("asset:///C/5/x?s=1&c=k"), QStringLiteral("Checksum is missing!")},
        // A client id names a folder of the library.
        {QStringLiteral("asset:///../5/x?s=1&d=k"),
         QStringLiteral("client id is not a valid folder name")},
    };
    for (const auto &c : cases) {
        // A fresh capture per row keeps earlier warnings out, so the comparison below also proves
        // that there is exactly one.
        LogCapture log;
        EXPECT_FALSE(assetInfoFromAssetUrl(c.text)) << c.text.toStdString();
        EXPECT_EQ(log.messages(VqLogLevel_warning), QStringList {c.warning})
            << c.text.toStdString();
    }
}

TEST(AssetUrl, NoTextOrNoURLGivesNothingWithoutALine)
{
    LogCapture log;
    EXPECT_FALSE(assetInfoFromAssetUrl(std::nullopt));
    EXPECT_FALSE(assetInfoFromAssetUrl(QString()));
    // The unclosed bracket makes the host invalid, so the text is no URL at all. That is treated
    // like absent text, not like a defective asset URL.
    EXPECT_FALSE(assetInfoFromAssetUrl(QStringLiteral("asset://[broken/5/x")));
    EXPECT_TRUE(log.lines().isEmpty());
}

} // namespace
