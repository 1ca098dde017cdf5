/*
 * Builds SEPA payment QR codes from library documents, has zbarimg read the generated images back,
 * and holds the decoded text against the field rules of the EPC payload. The path runs from a
 * document through sepaqr::paymentObject and a data URL to a QImage, then over a PNG on disk to
 * the text that is compared and passed to epcViolations. Checks on decoded text need zbarimg on
 * the machine; without it the bracketed text from scanned makes them fail. Other cases settle
 * which URLs are loaded as images and which documents are refused with a reason.
 */
#include "SidebarRight/Bank/bank-test-fixture.h"
#include "SidebarRight/Bank/sepa-qr-code.h"
#include "support/decimal-literal.h"
#include "support/test-environment.h"

#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

using banktest::BankLibrary;
using testsupport::dec;

namespace {

// What a phone's banking application reads from the image: zbarimg's decoding of it.
QString scanned(const QImage &image)
{
    const QString path
        = testenv::makeTempFolder(QStringLiteral("qr")) + QStringLiteral("/code.png");
    // Failures come back as bracketed text instead of an empty string, so the failing comparison
    // shows which step went wrong. A null image cannot be saved and ends here as well.
    if (!image.save(path))
        return QStringLiteral("<not saved>");
    QProcess zbar;
    // With --raw the tool prints the payload without a symbology prefix, which would otherwise
    // stand before the service tag on the first line.
    zbar.start(QStringLiteral("zbarimg"),
               {QStringLiteral("--quiet"), QStringLiteral("--raw"), path});
    // waitForFinished is also false when the program could not be started, so a missing zbarimg
    // and an unreadable image both give the same text.
    if (!zbar.waitForFinished(30000) || zbar.exitCode() != 0)
        return QStringLiteral("<not read>");
    QString text = QString::fromUtf8(zbar.readAllStandardOutput());
    // The tool ends its output with a newline of its own. Just one is removed, because further
    // ones would be empty fields at the end of the payload.
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

// Where a decoded payload breaks the EPC's rules for the code (version 002, UTF-8): one line
// per field, each within its limits; empty when it keeps them all.
QStringList epcViolations(const QString &payload)
{
    const QStringList lines = payload.split(u'\n');
    if (lines.size() < 10 || lines.size() > 12)
        return {QStringLiteral("%1 lines").arg(lines.size())};
    QStringList violations;
    // Collects each broken rule instead of stopping at the first, so one failing run names them
    // all.
    const auto check = [&](bool kept, const char *rule) {
        if (!kept)
            violations.append(QString::fromLatin1(rule));
    };
    check(lines[0] == u"BCD", "service tag BCD");
    check(lines[1] == u"002", "version 002");
    check(lines[2] == u"1", "character set 1 (UTF-8)");
    check(lines[3] == u"SCT", "identification SCT");
    // 4 + 2 + 2 characters make the short form of 8, the optional last three the long form of 11.
    // The outer question mark lets the field be empty.
    static const QRegularExpression bic(
        QStringLiteral("\\A([A-Z0-9]{4}[A-Z]{2}[A-Z0-9]{2}([A-Z0-9]{3})?)?\\z"));
    check(bic.match(lines[4]).hasMatch(), "BIC empty or 8 or 11 characters");
    check(!lines[5].isEmpty() && lines[5].size() <= 70, "name of 1 to 70 characters");
    // Checks the form alone, 5 to 34 characters; the two check digits are not recomputed.
    static const QRegularExpression iban(QStringLiteral("\\A[A-Z]{2}[0-9]{2}[A-Z0-9]{1,30}\\z"));
    check(iban.match(lines[6]).hasMatch(), "IBAN");
    static const QRegularExpression amount(
        QStringLiteral("\\A(EUR([0-9]{1,9})(\\.[0-9]{1,2})?)?\\z"));
    const QRegularExpressionMatch found = amount.match(lines[7]);
    check(found.hasMatch(), "amount empty or EUR with at most two decimals");
    if (found.hasMatch() && !lines[7].isEmpty()) {
        const double value = lines[7].mid(3).toDouble();
        check(value >= 0.01 && value <= 999999999.99, "amount 0.01 to 999999999.99");
    }
    check(lines[8].size() <= 4, "purpose of up to 4 characters");
    check(lines[9].size() <= 35, "structured reference of up to 35 characters");
    check(lines.size() < 11 || lines[10].size() <= 140, "text of up to 140 characters");
    // Holds as soon as one of the two fields is empty or the text line is absent.
    check(lines[9].isEmpty() || lines.size() < 11 || lines[10].isEmpty(),
          "reference or text, not both");
    return violations;
}

// A payment that yields no URL gives a null image, which callers either assert on or pass to
// scanned.
QImage codeFor(const QVariantMap &payment)
{
    const std::optional<QString> url = sepaqr::generatedImageUrl(payment);
    return url ? sepaqr::imageFromDataUrl(*url) : QImage();
}

TEST(SepaQrCode, TheImageReadsAsTheEpcPayload)
{
    BankLibrary library(QStringLiteral("EUR"));
    auto contact
        = library.contact(QStringLiteral("contact-qr"), QStringLiteral("Red Cross"), std::nullopt);
    auto doc = library.document(QStringLiteral("doc-qr"));
    doc->setContact(contact->uid());
    // One decimal on purpose: the payload has to carry two, so 12.3 becomes 12.30.
    doc->setGross(dec("12.3"));
    library.save();

    const QVariantMap payment = sepaqr::paymentObject(*doc, QStringLiteral("BE72000000001616"),
                                                      QStringLiteral("Donation 2026"));
    EXPECT_EQ(payment.value(QStringLiteral("amount")), QStringLiteral("12.30"));
    EXPECT_EQ(payment.value(QStringLiteral("currency")), QStringLiteral("EUR"));
    EXPECT_EQ(payment.value(QStringLiteral("bic")), QString());
    const QImage image = codeFor(payment);
    ASSERT_FALSE(image.isNull());
    const QString read = scanned(image);
    // The empty fifth line is the BIC. The two empty lines after the amount are purpose and
    // structured reference, so the reason arrives as free text on line eleven.
    EXPECT_EQ(read,
              QStringLiteral("BCD\n002\n1\nSCT\n\nRed Cross\nBE72000000001616\n"
                             "EUR12.30\n\n\nDonation 2026"));
    EXPECT_EQ(epcViolations(read), QStringList());
}

TEST(SepaQrCode, MissingValuesAreWrittenAsTheFormatWants)
{
    BankLibrary library(QStringLiteral("EUR"));
    auto doc = library.document(QStringLiteral("doc-qr-empty"));
    library.save();
    // 100 characters of reason, a line break and characters outside the SEPA set.
    const QString reason = QStringLiteral("Line one\n€") + QString(100, u'r');
    const QVariantMap payment
        = sepaqr::paymentObject(*doc, QStringLiteral("CH9300762011623852957"), reason);
    // "Line one" is 8 characters, the line break and the euro sign become one blank each, and 59
    // of the 100 letters remain: 8 + 2 + 59 = 69. epcViolations would accept up to 140, so this
    // comparison alone holds the shorter cut.
    const QString sentReason = QStringLiteral("Line one  ") + QString(59, u'r');
    ASSERT_EQ(sentReason.size(), 69);
    EXPECT_EQ(payment.value(QStringLiteral("reason")), sentReason);
    // No gross: the amount field stays empty, so that the payer types the amount.
    EXPECT_EQ(payment.value(QStringLiteral("amount")), QString());
    const QString read = scanned(codeFor(payment));
    // The document has no contact, and the name field must not be empty, so NOTPROVIDED stands
    // there. Amount, purpose and reference stay as empty lines, which keeps the reason in its
    // place.
    EXPECT_EQ(read,
              QStringLiteral("BCD\n002\n1\nSCT\n\nNOTPROVIDED\nCH9300762011623852957\n\n\n\n")
                  + sentReason);
    EXPECT_EQ(epcViolations(read), QStringList());

    // A reason made only of characters outside the set ends up empty, not as a row of blanks.
    EXPECT_EQ(sepaqr::paymentObject(*doc, QString(), QStringLiteral("€€"))
                  .value(QStringLiteral("reason")),
              QString());
}

TEST(SepaQrCode, OnlyDataImageUrlsAreLoaded)
{
    // A map with a single entry is enough to get an image, so the URL handling is tried without a
    // library or a complete payment.
    const QString dataUrl
        = sepaqr::generatedImageUrl({{QStringLiteral("iban"), QStringLiteral("X")}})
              .value_or(QString());
    ASSERT_TRUE(dataUrl.startsWith(QStringLiteral("data:image/png;base64,")));
    EXPECT_FALSE(sepaqr::imageFromDataUrl(dataUrl).isNull());

    // The file holds a readable PNG, so a null image for its URL shows that the scheme was refused
    // and not that loading failed.
    const QString png = testenv::makeTempFolder() + QStringLiteral("/local.png");
    ASSERT_TRUE(sepaqr::imageFromDataUrl(dataUrl).save(png));
    for (const QString &url :
         {QUrl::fromLocalFile(png).toString(), QStringLiteral("http://127.0.0.1:9/x.png"),
          QStringLiteral("data:text/plain;base64,aGk="),
          QStringLiteral("data:image/png;base64,bm90IGFuIGltYWdl"), QString()})
        EXPECT_TRUE(sepaqr::imageFromDataUrl(url).isNull()) << url.toStdString();
}

// The amount as every payment file rounds it; an IBAN as printed in its electronic form; a long
// name within the code's 70 characters. Each code read back keeps the EPC's rules.
TEST(SepaQrCode, AmountsAndAccountsAreWrittenInTheFormsTheRulesAllow)
{
    // 12.345 lies exactly between two cents: rounding half to even would give 12.34, so the
    // expected 12.35 settles the rule. The last row uses the highest amount the format allows,
    // together with a name of 90 characters.
    const struct
    {
        const char *name;
        std::optional<const char *> gross;
        QString recipient;
        QString iban;
        QString amountLine;
    } cases[] = {
        {"three decimals round half away from zero", "12.345", QStringLiteral("Acme"),
         QStringLiteral("DE02120300000000202051"), QStringLiteral("EUR12.35")},
        {"zero leaves the amount to the payer", "0", QStringLiteral("Acme"),
         QStringLiteral("DE02120300000000202051"), QString()},
        {"an IBAN as printed", "1", QStringLiteral("Acme"),
         QStringLiteral("de02 1203 0000 0000 2020 51"), QStringLiteral("EUR1.00")},
        {"a long name", "999999999.99", QString(90, u'N'), QStringLiteral("DE02120300000000202051"),
         QStringLiteral("EUR999999999.99")},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        BankLibrary library(QStringLiteral("EUR"));
        auto contact
            = library.contact(QStringLiteral("qr-contact-%1").arg(n), c.recipient, std::nullopt);
        auto doc = library.document(QStringLiteral("qr-doc-%1").arg(n));
        doc->setContact(contact->uid());
        if (c.gross)
            doc->setGross(dec(*c.gross));
        library.save();
        // Holds for the zero row too: a gross of zero is no reason for refusal, it just leaves the
        // amount line empty.
        EXPECT_EQ(sepaqr::refusal(*doc), std::nullopt);
        const QString read
            = scanned(codeFor(sepaqr::paymentObject(*doc, c.iban, QStringLiteral("r"))));
        EXPECT_EQ(epcViolations(read), QStringList()) << read.toStdString();
        const QStringList lines = read.split(u'\n');
        // A failed scan is a single line; stopping here keeps the indexing below within the list.
        ASSERT_GE(lines.size(), 8);
        // The same for all rows, so the printed form must have lost its blanks and gained
        // capitals.
        EXPECT_EQ(lines[6], QStringLiteral("DE02120300000000202051"));
        EXPECT_EQ(lines[7], c.amountLine);
        // left(70) returns shorter names whole, so one comparison serves "Acme" and the 90 letters
        // alike.
        EXPECT_EQ(lines[5], c.recipient.left(70));
    }
}

// The code moves euro from the payer: a credit note and a document in another currency get
// none, and the user reads why.
TEST(SepaQrCode, CreditNotesAndOtherCurrenciesGetNoCodeAndSayWhy)
{
    // The row without a currency shows that the library's currency then counts, so CHF is named in
    // the refusal. 1000000000 is one cent above the highest amount allowed.
    const struct
    {
        const char *name;
        QString library;
        std::optional<QString> currency;
        std::optional<const char *> gross;
        // A part of the message that tells this refusal from the others, so the rest of the
        // wording may change.
        QString inReason;
    } cases[] = {
        {"a credit note", QStringLiteral("EUR"), QStringLiteral("EUR"), "-59.50",
         QStringLiteral("credit note")},
        {"a document in dollars", QStringLiteral("EUR"), QStringLiteral("USD"), "10",
         QStringLiteral("USD")},
        {"a franc library's document without its own currency", QStringLiteral("CHF"), std::nullopt,
         std::nullopt, QStringLiteral("CHF")},
        {"beyond the code's range", QStringLiteral("EUR"), QStringLiteral("EUR"), "1000000000",
         QStringLiteral("999,999,999.99")},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        BankLibrary library(c.library);
        auto doc = library.document(QStringLiteral("refused-code-%1").arg(++n));
        if (c.currency)
            doc->setCurrencyCode(*c.currency);
        if (c.gross)
            doc->setGross(dec(*c.gross));
        library.save();
        const std::optional<QString> refusal = sepaqr::refusal(*doc);
        // The text is dereferenced next, so a missing refusal has to end the test here.
        ASSERT_TRUE(refusal.has_value());
        EXPECT_TRUE(refusal->contains(c.inReason)) << refusal->toStdString();
    }
}

} // namespace
