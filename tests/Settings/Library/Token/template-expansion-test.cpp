/*
 * Expands templates against a small document map and compares the text with the file path that
 * come out. QKToken::stringForObject and filePathForObject take either a list of elements or its
 * archived text; both give nullopt when no text remains. The path form differs in what it does
 * with slashes and dots, so that a value cannot add folders or climb out of them. Failing reads
 * are checked through the captured log as well as the result.
 */
#include "Cocoa/qeb-log-capture.h"
#include "Settings/Library/Token/default-templates.h"
#include "Settings/Library/Token/qk-token.h"
#include "Settings/Library/Token/token-test-support.h"

#include <QDateTime>

using namespace tokentest;
using Kind = QKToken::Kind;

namespace {

// The last six characters, h7j8k0, are what the short uid form shows in the expected names.
const QString documentUid = QStringLiteral("3f0b6kq9a1c2d3e4f5g6h7j8k0");

// The map has no "notes" and no "name"; tests use those keys for tokens without a value.
QVariantMap document(const QString &contact = QStringLiteral("ACME"))
{
    return {{QStringLiteral("date"), QDateTime(QDate(2025, 1, 31), QTime(18, 5))},
            {QStringLiteral("vqContactTitle"), contact},
            {QStringLiteral("uid"), documentUid},
            {QStringLiteral("title"), QStringLiteral("Office chair")}};
}

// The title T appears in none of the expected texts, since expansion shows the value behind the
// key.
QVariant plain(const char *key)
{
    return token(Kind::plain, QStringLiteral("T"), QString::fromLatin1(key));
}

} // namespace

TEST(TemplateExpansion, DefaultExportTemplateNamesTheDocument)
{
    // Made of the date in iso form, the contact and the short uid. The contact token has the key
    // "contact", yet its text comes from the map's vqContactTitle.
    const QString expected = QStringLiteral("2025-01-31-ACME-h7j8k0");
    EXPECT_EQ(QKToken::stringForObject(document(), defaultExportFileNameTemplate()), expected);
    EXPECT_EQ(QKToken::filePathForObject(document(), defaultExportFileNameTemplate()), expected);
}

TEST(TemplateExpansion, WhiteSpaceCollapsesAndEmptyGivesNothing)
{
    // Two missing values around white space: the result is absent, not an empty string.
    const QVariantList empty {plain("notes"), QStringLiteral("  \t "), plain("name")};
    EXPECT_EQ(QKToken::stringForObject(document(), empty), std::nullopt);
    EXPECT_EQ(QKToken::filePathForObject(document(), empty), std::nullopt);
    EXPECT_EQ(QKToken::stringForObject(document(), QVariantList {}), std::nullopt);

    // Runs of spaces, tabs and line breaks shrink to one space, and those at either end go away.
    const QVariantList words {QStringLiteral("  first \n\n\t second  ")};
    EXPECT_EQ(QKToken::stringForObject(document(), words), QStringLiteral("first second"));
    // The missing notes leave two spaces and one space side by side. They become a single space,
    // so collapsing must work on the joined text and not on each part alone.
    const QVariantList joined {plain("title"), QStringLiteral("  "), plain("notes"),
                               QStringLiteral(" "), plain("vqContactTitle")};
    EXPECT_EQ(QKToken::stringForObject(document(), joined), QStringLiteral("Office chair ACME"));
}

TEST(TemplateExpansion, TemplateTextThatDoesNotDecodeGivesNothing)
{
    // The last text is well-formed Base64 but no archive, so both stages of decoding are covered.
    for (const QString &text : {QString(), QStringLiteral("not base64!"), QStringLiteral("AAAA")})
        EXPECT_EQ(QKToken::stringForObject(document(), text), std::nullopt) << text.toStdString();
}

TEST(TemplateExpansion, FilePathsStayInsideTheirFolder)
{
    const QVariantList folders {plain("vqContactTitle"), QStringLiteral("/"), plain("title")};
    // A slash inside a value is no folder separator; the literal one is.
    EXPECT_EQ(QKToken::filePathForObject(document(QStringLiteral("ACME/Berlin")), folders),
              QStringLiteral("ACME-Berlin/Office chair"));
    // The plain text form keeps the slash of the value.
    EXPECT_EQ(QKToken::stringForObject(document(QStringLiteral("ACME/Berlin")), folders),
              QStringLiteral("ACME/Berlin/Office chair"));

    // A path part made up of one or two dots has each dot turned into a dash. In "../../etc" the
    // slashes of the value become dashes first, giving the single part "..-..-etc", which is no
    // parent folder and keeps its dots. Two literal "." join to ".." and become "--", so the check
    // has to see joined parts. A leading slash is dropped, and a path of nothing but slashes is
    // absent.
    const struct
    {
        QString contact;
        QVariantList elements;
        std::optional<QString> expected;
    } cases[] = {
        {QStringLiteral(".."), {plain("vqContactTitle")}, QStringLiteral("--")},
        {QStringLiteral("."),
         {plain("vqContactTitle"), QStringLiteral("/x")},
         QStringLiteral("-/x")},
        {QStringLiteral("../../etc"), {plain("vqContactTitle")}, QStringLiteral("..-..-etc")},
        // Literal parts are confined too: no parent folder, no absolute path.
        {QStringLiteral("x"),
         {QStringLiteral("../"), plain("vqContactTitle")},
         QStringLiteral("--/x")},
        {QStringLiteral("x"), {QStringLiteral("/"), plain("vqContactTitle")}, QStringLiteral("x")},
        {QStringLiteral("x"), {QStringLiteral("."), QStringLiteral(".")}, QStringLiteral("--")},
        {QStringLiteral("x"), {QStringLiteral("//")}, std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(QKToken::filePathForObject(document(c.contact), c.elements), c.expected)
            << c.contact.toStdString();
    }
}

TEST(TemplateExpansion, AFailingReadGivesNothingAndOneFatalLine)
{
    QebLogCapture log;
    // A plain value has no keys at all.
    EXPECT_EQ(QKToken::stringForObject(QStringLiteral("text"), QVariantList {plain("title")}),
              std::nullopt);
    EXPECT_EQ(QKToken::filePathForObject(42, QVariantList {plain("title")}), std::nullopt);
    // One line from each of the two calls; a map without the key, as in the tests above, merely
    // gives empty text.
    EXPECT_EQ(log.containing(QStringLiteral("valueForUndefinedKey")).size(), 2);
}
