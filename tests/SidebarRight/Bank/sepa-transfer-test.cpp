/*
 * Turns library documents into SEPA credit transfer files and checks the XML for form, for
 * validity against the pain.001.001.09 schema and, in two cases, for equality with golden files. A
 * test stores the payer in the library's settings, saves, and calls SepaTransfer::xml, which
 * returns either the file's text or a Problem that says why there is none. Uids and dates are
 * masked before a golden comparison, and a fixed time is passed in so that the dates can also be
 * checked unmasked. The schema check needs xmllint on the machine. The last test calls
 * sepa::fieldText directly, for the cleaning and cutting of single values.
 */
#include "SidebarRight/Bank/bank-test-fixture.h"
#include "SidebarRight/Bank/sepa-payment-rules.h"
#include "SidebarRight/Bank/sepa-transfer.h"
#include "support/decimal-literal.h"
#include "support/test-environment.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using banktest::BankLibrary;
using testsupport::dec;

namespace {

// A uid here is 26 digits and lower-case letters without i, l, o and s. The word boundaries keep
// the pattern from matching a piece of a longer run.
const QRegularExpression uidPattern(QStringLiteral("\\b[0-9a-hjkmnp-rt-z]{26}\\b"));

// The file with its four uids and two dates masked, so that runs compare equal.
QString masked(QString xml)
{
    xml.replace(uidPattern, QStringLiteral("UID"));
    // Timestamps go before plain dates, since the date pattern also matches their first ten
    // characters: the other way round 2026-12-27T09:30:05 would become DAYT09:30:05 and miss the
    // golden file.
    xml.replace(QRegularExpression(QStringLiteral("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d")),
                QStringLiteral("CREATED"));
    xml.replace(QRegularExpression(QStringLiteral("\\d{4}-\\d\\d-\\d\\d")), QStringLiteral("DAY"));
    return xml;
}

bool isWellFormed(const QString &xml)
{
    QXmlStreamReader reader(xml);
    // atEnd also turns true at the first error, so the loop ends on broken XML too; hasError then
    // tells the two endings apart.
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}

// What the bank's own check says of the file: xmllint against the ISO 20022 schema; empty when
// the file is valid.
QString schemaErrors(const QString &xml)
{
    const QString path
        = testenv::makeTempFolder(QStringLiteral("sepa")) + QStringLiteral("/transfer.xml");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(xml.toUtf8()) < 0)
        return QStringLiteral("<not saved>");
    // Closing writes out what QFile still buffers; xmllint, a separate process, could otherwise
    // read a file cut short.
    file.close();
    QProcess lint;
    lint.start(QStringLiteral("xmllint"),
               {QStringLiteral("--noout"), QStringLiteral("--schema"),
                testenv::fixturePath(QStringLiteral("Bank/pain.001.001.09.xsd")), path});
    // Also taken when xmllint cannot be started, so a missing tool fails the test and does not
    // pass for a valid file.
    if (!lint.waitForFinished(30000))
        return QStringLiteral("<xmllint did not finish>");
    // The exit code decides, not the error stream: xmllint reports there that a file validates,
    // too.
    return lint.exitCode() == 0 ? QString() : QString::fromUtf8(lint.readAllStandardError());
}

QString golden(const QString &name)
{
    QFile file(testenv::fixturePath(QStringLiteral("Bank/") + name));
    // An unreadable golden file gives an empty string. The callers have asserted by then that
    // their XML is not empty, so the comparison fails instead of matching nothing with nothing.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Shares the payer's setup, the unpacking of the result and one fixed point in time among the
// tests.
class SepaTransferFile : public ::testing::Test
{
protected:
    // Writes all three values on every call, so a second call on the same library leaves nothing
    // of the first. An absent value and an empty one are passed on as they are, which lets tests
    // try both. It saves by itself.
    void setDebitor(BankLibrary &library, const std::optional<QString> &name,
                    const std::optional<QString> &iban, const std::optional<QString> &bic)
    {
        auto settings = library.settings();
        settings->setSSepaDebitorName(name);
        settings->setSSepaDebitorIBAN(iban);
        settings->setSSepaDebitorBIC(bic);
        library.save();
    }

    // A Problem becomes an empty string, so callers assert that the text is not empty before they
    // look into it.
    static QString xmlOf(const std::variant<QString, SepaTransfer::Problem> &made)
    {
        const QString *xml = std::get_if<QString>(&made);
        return xml ? *xml : QString();
    }

    // Passed to SepaTransfer::xml in place of the clock, which makes the creation time and the
    // execution day predictable.
    const QDateTime now {QDate(2026, 12, 27), QTime(9, 30, 5)};
};

TEST_F(SepaTransferFile, EuFileEqualsTheGoldenFileAndEscapesNames)
{
    BankLibrary library(QStringLiteral("EUR"));
    setDebitor(library, QStringLiteral("Folvara <Test> GmbH"),
               QStringLiteral("DE89370400440532013000"), QStringLiteral("COBADEFFXXX"));
    auto contact = library.contact(QStringLiteral("contact-eu"), QStringLiteral("Müller & Söhne"),
                                   std::nullopt);
    auto doc = library.document(QStringLiteral("doc-eu"));
    doc->setContact(contact->uid());
    // One decimal and no thousands separator in the source; the golden comparison at the end
    // covers how the amount is written.
    doc->setGross(dec("1234.5"));
    doc->setCurrencyCode(QStringLiteral("EUR"));
    library.save();

    const QString xml = xmlOf(SepaTransfer::xml(*doc, library.settings(),
                                                QStringLiteral("DE02120300000000202051"),
                                                QStringLiteral("Invoice 42"), now));
    ASSERT_FALSE(xml.isEmpty());
    EXPECT_TRUE(isWellFormed(xml));
    // The ampersand and the angle brackets are escaped, while the umlauts stay as plain characters
    // of the UTF-8 text.
    EXPECT_TRUE(xml.contains(QStringLiteral("<Nm>Müller &amp; Söhne</Nm>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<Nm>Folvara &lt;Test&gt; GmbH</Nm>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<CreDtTm>2026-12-27T09:30:05</CreDtTm>")));
    // 27 December 2026 is a Sunday: the execution day is the day passed in, not moved to a working
    // day.
    EXPECT_TRUE(xml.contains(QStringLiteral("<Dt>2026-12-27</Dt>")));

    // masked turns each uid into the same word, so the golden comparison cannot see one uid used
    // twice. The set keeps distinct ones, and four must remain.
    QSet<QString> uids;
    for (auto it = uidPattern.globalMatch(xml); it.hasNext();)
        uids.insert(it.next().captured());
    EXPECT_EQ(uids.size(), 4);

    EXPECT_EQ(schemaErrors(xml), QString());
    // Compares the whole text, blanks and line breaks of the template included, so a change to the
    // template needs the same change in the golden file.
    EXPECT_EQ(masked(xml), golden(QStringLiteral("sepa-transfer-eu.xml")))
        << masked(xml).toStdString();
}

TEST_F(SepaTransferFile, ChFileWritesNotProvidedForWhatIsMissing)
{
    BankLibrary library(QStringLiteral("CHF"));
    // The payer has no BIC, the document gets no contact and the call passes no reason, so three
    // values are missing in one file that must still satisfy the schema.
    setDebitor(library, QStringLiteral("Folvara AG"), QStringLiteral("CH9300762011623852957"),
               std::nullopt);
    auto doc = library.document(QStringLiteral("doc-ch"));
    doc->setCurrencyCode(QStringLiteral("EUR")); // still the CH template: the library is in CHF
    doc->setGross(dec("250"));
    library.save();

    const QString xml = xmlOf(SepaTransfer::xml(
        *doc, library.settings(), QStringLiteral("CH5604835012345678009"), std::nullopt, now));
    ASSERT_FALSE(xml.isEmpty());
    EXPECT_TRUE(isWellFormed(xml));
    EXPECT_EQ(schemaErrors(xml), QString());
    // The currency comes from the document, though the library's currency chose the template. 250
    // is written with two decimals.
    EXPECT_TRUE(xml.contains(QStringLiteral("<InstdAmt Ccy=\"EUR\">250.00</InstdAmt>")));
    EXPECT_EQ(masked(xml), golden(QStringLiteral("sepa-transfer-ch.xml")))
        << masked(xml).toStdString();
}

TEST_F(SepaTransferFile, TemplateFollowsTheLibraryCurrency)
{
    // CHF alone selects the Swiss template; another currency or none falls back to the EU one.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("CHF"), QStringLiteral("SEPA-Template-CH")},
        {QStringLiteral("EUR"), QStringLiteral("SEPA-Template-EU")},
        {QStringLiteral("USD"), QStringLiteral("SEPA-Template-EU")},
        {QString(), QStringLiteral("SEPA-Template-EU")},
    };
    for (const auto &[currency, name] : cases) {
        EXPECT_EQ(SepaTransfer::templateName(currency), name);
        // The name must also lead to a template that can be read, or the mapping above would be of
        // no use.
        EXPECT_TRUE(SepaTransfer::readTemplate(name).has_value());
    }
    EXPECT_FALSE(SepaTransfer::readTemplate(QStringLiteral("SEPA-Template-XX")).has_value());
}

TEST_F(SepaTransferFile, MissingSetupOrIbanIsAProblemAndWritesNothing)
{
    BankLibrary library;
    // No gross is set. Elsewhere such a document is refused with amountNotPositive, so these rows
    // also show that a missing setup or recipient IBAN is reported before the amount.
    auto doc = library.document(QStringLiteral("doc-problem"));
    library.save();
    const QString iban = QStringLiteral("DE02120300000000202051");
    struct Case
    {
        std::optional<QString> name, debitorIban, creditorIban;
        SepaTransfer::Problem problem;
    };
    // Absent and empty values must give the same problem. The first three rows lack something of
    // the payer, the last two the recipient's IBAN.
    const Case cases[] = {
        {std::nullopt, QStringLiteral("DE89"), iban, SepaTransfer::Problem::setupMissing},
        {QString(), QStringLiteral("DE89"), iban, SepaTransfer::Problem::setupMissing},
        {QStringLiteral("Me"), QString(), iban, SepaTransfer::Problem::setupMissing},
        {QStringLiteral("Me"), QStringLiteral("DE89"), std::nullopt,
         SepaTransfer::Problem::ibanMissing},
        {QStringLiteral("Me"), QStringLiteral("DE89"), QString(),
         SepaTransfer::Problem::ibanMissing},
    };
    for (const Case &c : cases) {
        setDebitor(library, c.name, c.debitorIban, std::nullopt);
        const auto made
            = SepaTransfer::xml(*doc, library.settings(), c.creditorIban, QStringLiteral("r"), now);
        // std::get throws when the variant holds the other type, so a file made by mistake has to
        // stop the test here.
        ASSERT_TRUE(std::holds_alternative<SepaTransfer::Problem>(made));
        EXPECT_EQ(std::get<SepaTransfer::Problem>(made), c.problem);
    }
    // Absent settings count as a missing setup and are not dereferenced.
    EXPECT_EQ(
        std::get<SepaTransfer::Problem>(SepaTransfer::xml(*doc, nullptr, iban, std::nullopt, now)),
        SepaTransfer::Problem::setupMissing);
}

// Values are placed in one pass: what a value holds is never read as a placeholder.
TEST_F(SepaTransferFile, AValueThatLooksLikeAPlaceholderStaysAsTyped)
{
    BankLibrary library;
    // Replacing one placeholder after another would go wrong here: the name would first enter the
    // file, and a later step would then put the reason and the message id into it.
    setDebitor(library, QStringLiteral("Payer __REASON__ __ID_MSG__"),
               QStringLiteral("DE89370400440532013000"), std::nullopt);
    auto contact = library.contact(QStringLiteral("contact-ph"), QStringLiteral("__DEBITOR_IBAN__"),
                                   std::nullopt);
    auto doc = library.document(QStringLiteral("doc-ph"));
    doc->setContact(contact->uid());
    doc->setGross(dec("5"));
    library.save();
    const QString xml = xmlOf(SepaTransfer::xml(*doc, library.settings(),
                                                QStringLiteral("DE02120300000000202051"),
                                                QStringLiteral("__CURRENCY__"), now));
    // The contact's name equals the placeholder of the payer's IBAN, yet it stays as typed, while
    // the last check finds the real IBAN in its own element.
    EXPECT_TRUE(xml.contains(QStringLiteral("<Nm>__DEBITOR_IBAN__</Nm>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<Nm>Payer __REASON__ __ID_MSG__</Nm>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<Ustrd>__CURRENCY__</Ustrd>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<IBAN>DE89370400440532013000</IBAN>")));
}

// What comes from a scan or a PDF, typed with blanks or beyond the limits, is written in the
// form the schema accepts; each file is checked by the schema itself.
TEST_F(SepaTransferFile, WhatIsTypedOrScannedIsWrittenAsTheSchemaAcceptsIt)
{
    // One row is one document and one payer; the payer's name is the same for all rows and is set
    // in the loop.
    struct Case
    {
        const char *name;
        const char *gross;
        QString contact;
        QString creditorIban;
        QString debitorIban;
        std::optional<QString> bic;
        std::optional<QString> reason;
        QStringList expected; // parts of the file
    };
    const QString longName = QString(200, u'N');
    // In the row with control characters, \x01 and \x0b vanish and "\r\n" with the blanks after it
    // becomes one blank, giving "Acme GmbH Berlin". \x7f stays because XML 1.0 allows it; U+FFFE
    // and the lone surrogate 0xD800 are not XML characters and go. In the row with 12.345, the
    // control sum and the single transfer must both show 12.35, or the file would contradict
    // itself.
    const Case cases[] = {
        {"IBANs and BIC as printed, lower case",
         "10",
         QStringLiteral("Acme"),
         QStringLiteral("de02 1203 0000 0000 2020 51"),
         QStringLiteral("DE89 3704 0044 0532 0130 00"),
         QStringLiteral("cobadeff xxx"),
         QStringLiteral("r"),
         {QStringLiteral("<IBAN>DE02120300000000202051</IBAN>"),
          QStringLiteral("<IBAN>DE89370400440532013000</IBAN>"),
          QStringLiteral("<BICFI>COBADEFFXXX</BICFI>")}},
        {"a gross of three decimals is rounded half away from zero",
         "12.345",
         QStringLiteral("Acme"),
         QStringLiteral("DE02120300000000202051"),
         QStringLiteral("DE89370400440532013000"),
         std::nullopt,
         std::nullopt,
         {QStringLiteral("<CtrlSum>12.35</CtrlSum>"),
          QStringLiteral("<InstdAmt Ccy=\"EUR\">12.35</InstdAmt>")}},
        {"names cut to the EPC's 70 characters, the reason to 140",
         "1",
         longName,
         QStringLiteral("DE02120300000000202051"),
         QStringLiteral("DE89370400440532013000"),
         std::nullopt,
         QString(200, u'r'),
         {QStringLiteral("<Nm>") + QString(70, u'N') + QStringLiteral("</Nm>"),
          QStringLiteral("<Ustrd>") + QString(140, u'r') + QStringLiteral("</Ustrd>")}},
        {"control characters of a scan are dropped, line breaks become blanks",
         "1",
         QStringLiteral("Acme\x01\x0b GmbH\r\n  Berlin\x7f") + QChar(0xFFFE) + QChar(0xD800),
         QStringLiteral("DE02120300000000202051"),
         QStringLiteral("DE89370400440532013000"),
         std::nullopt,
         std::nullopt,
         {QStringLiteral("<Nm>Acme GmbH Berlin\x7f</Nm>")}},
        {"a name of nothing but control characters is not provided",
         "1",
         QStringLiteral("\x02\x03"),
         QStringLiteral("DE02120300000000202051"),
         QStringLiteral("DE89370400440532013000"),
         std::nullopt,
         std::nullopt,
         {QStringLiteral("<Nm>NOTPROVIDED</Nm>")}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        BankLibrary library(QStringLiteral("EUR"));
        setDebitor(library, QStringLiteral("Folvara GmbH"), c.debitorIban, c.bic);
        auto contact
            = library.contact(QStringLiteral("typed-contact-%1").arg(n), c.contact, std::nullopt);
        auto doc = library.document(QStringLiteral("typed-doc-%1").arg(n));
        doc->setContact(contact->uid());
        doc->setGross(dec(c.gross));
        library.save();
        const QString xml
            = xmlOf(SepaTransfer::xml(*doc, library.settings(), c.creditorIban, c.reason, now));
        // An empty text means that a Problem came back, so the checks below would have nothing to
        // look at.
        ASSERT_FALSE(xml.isEmpty());
        EXPECT_TRUE(isWellFormed(xml));
        // Checked for every row besides the expected parts, as a value can look right and still
        // break a length or pattern of the schema.
        EXPECT_EQ(schemaErrors(xml), QString());
        for (const QString &part : c.expected)
            EXPECT_TRUE(xml.contains(part)) << part.toStdString() << "\n" << xml.toStdString();
    }
}

// A transfer sends a positive euro amount; anything else is refused with its own message and
// no file.
TEST_F(SepaTransferFile, AmountsAndAccountsTheSchemeRefusesAreToldAndWriteNothing)
{
    using Problem = SepaTransfer::Problem;
    // problem is what SepaTransfer::xml must return, inMessage a part of the text the user then
    // reads.
    struct Case
    {
        const char *name;
        // Without a value the document's gross is never set, which is a case of its own beside
        // zero.
        std::optional<const char *> gross;
        QString currency;
        QString creditorIban;
        QString debitorIban;
        std::optional<QString> bic;
        Problem problem;
        QString inMessage;
    };
    // Well-formed accounts for the rows about something else, so that each row has one thing
    // wrong.
    const QString creditor = QStringLiteral("DE02120300000000202051");
    const QString debitor = QStringLiteral("DE89370400440532013000");
    // 0.004 rounds to 0.00 and is refused, so the rounded amount decides; 1000000000 is one cent
    // too much. A bad payer IBAN and a bad BIC share debitorAccountInvalid, so its text has to
    // mention both.
    const Case cases[] = {
        {"a credit note is money to receive",
         "-59.50",
         "EUR",
         creditor,
         debitor,
         {},
         Problem::amountNotPositive,
         "credit note"},
        {"no gross",
         std::nullopt,
         "EUR",
         creditor,
         debitor,
         {},
         Problem::amountNotPositive,
         "0.01"},
        {"zero", "0", "EUR", creditor, debitor, {}, Problem::amountNotPositive, "0.01"},
        {"below a cent rounds to zero",
         "0.004",
         "EUR",
         creditor,
         debitor,
         {},
         Problem::amountNotPositive,
         "0.01"},
        {"beyond one transfer",
         "1000000000",
         "EUR",
         creditor,
         debitor,
         {},
         Problem::amountTooLarge,
         "999,999,999.99"},
        {"another currency under the SEPA level",
         "10",
         "USD",
         creditor,
         debitor,
         {},
         Problem::notEuro,
         "USD"},
        {"a creditor IBAN of another form",
         "10",
         "EUR",
         QStringLiteral("12 3456"),
         debitor,
         {},
         Problem::ibanInvalid,
         "IBAN"},
        {"a debitor IBAN of another form",
         "10",
         "EUR",
         creditor,
         QStringLiteral("DE89-3704"),
         {},
         Problem::debitorAccountInvalid,
         "debitor"},
        {"a BIC of another form", "10", "EUR", creditor, debitor, QStringLiteral("COBA"),
         Problem::debitorAccountInvalid, "BIC"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BankLibrary library(QStringLiteral("EUR"));
        setDebitor(library, QStringLiteral("Folvara GmbH"), c.debitorIban, c.bic);
        auto doc = library.document(QStringLiteral("refused-transfer-%1").arg(++n));
        if (c.gross)
            doc->setGross(dec(*c.gross));
        doc->setCurrencyCode(c.currency);
        library.save();
        const auto made
            = SepaTransfer::xml(*doc, library.settings(), c.creditorIban, QStringLiteral("r"), now);
        // The variant holds one of the two, so a Problem here also proves that no file text was
        // made.
        ASSERT_TRUE(std::holds_alternative<Problem>(made));
        EXPECT_EQ(std::get<Problem>(made), c.problem);
        // alertFor takes the document as well because a Problem carries no details: the text for
        // notEuro has to name USD, for example.
        const SepaTransfer::Alert alert = SepaTransfer::alertFor(c.problem, *doc);
        EXPECT_FALSE(alert.message.isEmpty());
        EXPECT_TRUE(alert.informativeText.contains(c.inMessage))
            << alert.informativeText.toStdString();
    }
}

TEST(SepaFieldText, TextsAreCutByCharactersAndClearedOfWhatXmlCannotHold)
{
    // One character, but two UTF-16 units, so QString counts it as 2.
    const QString emoji = QStringLiteral("\U0001F600");
    const struct
    {
        QString text;
        // Counted in whole characters, not in UTF-16 units.
        qsizetype limit;
        QString expected;
    } cases[] = {
        {QStringLiteral("  Acme \t GmbH  "), 70, QStringLiteral("Acme GmbH")},
        {QString(69, u'a') + emoji, 70, QString(69, u'a') + emoji},
        {QString(70, u'a') + emoji, 70, QString(70, u'a')},
        {QStringLiteral("ab") + QChar(0xDC00) + QStringLiteral("c"), 70, QStringLiteral("abc")},
        {QStringLiteral("a\x1f") + QChar(u'\0') + QStringLiteral("b"), 70, QStringLiteral("ab")},
        {QStringLiteral("abc def"), 4, QStringLiteral("abc")},
        {QString(), 70, QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sepa::fieldText(c.text, c.limit), c.expected) << c.text.toStdString();
}

} // namespace
