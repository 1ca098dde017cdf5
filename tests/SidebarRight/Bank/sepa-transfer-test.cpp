#include "SidebarRight/Bank/bank-test-fixture.h"
#include "SidebarRight/Bank/sepa-transfer.h"
#include "support/decimal-literal.h"
#include "support/test-environment.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using banktest::BankLibrary;
using testsupport::dec;

namespace {

const QRegularExpression uidPattern(QStringLiteral("\\b[0-9a-hjkmnp-rt-z]{26}\\b"));

// The file with its four uids and two dates masked, so that runs compare equal.
QString masked(QString xml)
{
    xml.replace(uidPattern, QStringLiteral("UID"));
    xml.replace(QRegularExpression(QStringLiteral("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d")),
                QStringLiteral("CREATED"));
    xml.replace(QRegularExpression(QStringLiteral("\\d{4}-\\d\\d-\\d\\d")), QStringLiteral("DAY"));
    return xml;
}

bool isWellFormed(const QString &xml)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}

QString golden(const QString &name)
{
    QFile file(testenv::fixturePath(QStringLiteral("Bank/") + name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class SepaTransferFile : public ::testing::Test
{
protected:
    void setDebitor(BankLibrary &library, const std::optional<QString> &name,
                    const std::optional<QString> &iban, const std::optional<QString> &bic)
    {
        auto settings = library.settings();
        settings->setSSepaDebitorName(name);
        settings->setSSepaDebitorIBAN(iban);
        settings->setSSepaDebitorBIC(bic);
        library.save();
    }

    static QString xmlOf(const std::variant<QString, SepaTransfer::Problem> &made)
    {
        const QString *xml = std::get_if<QString>(&made);
        return xml ? *xml : QString();
    }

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
    doc->setGross(dec("1234.5"));
    doc->setCurrencyCode(QStringLiteral("EUR"));
    library.save();

    const QString xml = xmlOf(SepaTransfer::xml(*doc, library.settings(),
                                                QStringLiteral("DE02120300000000202051"),
                                                QStringLiteral("Invoice 42"), now));
    ASSERT_FALSE(xml.isEmpty());
    EXPECT_TRUE(isWellFormed(xml));
    EXPECT_TRUE(xml.contains(QStringLiteral("<Nm>Müller &amp; Söhne</Nm>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<Nm>Folvara &lt;Test&gt; GmbH</Nm>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<CreDtTm>2026-12-27T09:30:05</CreDtTm>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<Dt>2026-12-27</Dt>")));

    QSet<QString> uids;
    for (auto it = uidPattern.globalMatch(xml); it.hasNext();)
        uids.insert(it.next().captured());
    EXPECT_EQ(uids.size(), 4);

    EXPECT_EQ(masked(xml), golden(QStringLiteral("sepa-transfer-eu.xml")))
        << masked(xml).toStdString();
}

TEST_F(SepaTransferFile, ChFileWritesNotProvidedForWhatIsMissing)
{
    BankLibrary library(QStringLiteral("CHF"));
    setDebitor(library, QStringLiteral("Folvara AG"), QStringLiteral("CH9300762011623852957"),
               std::nullopt);
    auto doc = library.document(QStringLiteral("doc-ch"));
    doc->setCurrencyCode(QStringLiteral("USD")); // still the CH template: the library is in CHF
    library.save();

    const QString xml = xmlOf(SepaTransfer::xml(
        *doc, library.settings(), QStringLiteral("CH5604835012345678009"), std::nullopt, now));
    ASSERT_FALSE(xml.isEmpty());
    EXPECT_TRUE(isWellFormed(xml));
    EXPECT_TRUE(xml.contains(QStringLiteral("<InstdAmt Ccy=\"USD\"></InstdAmt>")));
    EXPECT_EQ(masked(xml), golden(QStringLiteral("sepa-transfer-ch.xml")))
        << masked(xml).toStdString();
}

TEST_F(SepaTransferFile, TemplateFollowsTheLibraryCurrency)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("CHF"), QStringLiteral("SEPA-Template-CH")},
        {QStringLiteral("EUR"), QStringLiteral("SEPA-Template-EU")},
        {QStringLiteral("USD"), QStringLiteral("SEPA-Template-EU")},
        {QString(), QStringLiteral("SEPA-Template-EU")},
    };
    for (const auto &[currency, name] : cases) {
        EXPECT_EQ(SepaTransfer::templateName(currency), name);
        EXPECT_TRUE(SepaTransfer::readTemplate(name).has_value());
    }
    EXPECT_FALSE(SepaTransfer::readTemplate(QStringLiteral("SEPA-Template-XX")).has_value());
}

TEST_F(SepaTransferFile, MissingSetupOrIbanIsAProblemAndWritesNothing)
{
    BankLibrary library;
    auto doc = library.document(QStringLiteral("doc-problem"));
    library.save();
    const QString iban = QStringLiteral("DE02120300000000202051");
    struct Case
    {
        std::optional<QString> name, debitorIban, creditorIban;
        SepaTransfer::Problem problem;
    };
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
        ASSERT_TRUE(std::holds_alternative<SepaTransfer::Problem>(made));
        EXPECT_EQ(std::get<SepaTransfer::Problem>(made), c.problem);
    }
    EXPECT_EQ(
        std::get<SepaTransfer::Problem>(SepaTransfer::xml(*doc, nullptr, iban, std::nullopt, now)),
        SepaTransfer::Problem::setupMissing);
}

// Values are placed in one pass: what a value holds is never read as a placeholder.
TEST_F(SepaTransferFile, AValueThatLooksLikeAPlaceholderStaysAsTyped)
{
    BankLibrary library;
    setDebitor(library, QStringLiteral("Payer __REASON__"),
               QStringLiteral("DE89370400440532013000"), QStringLiteral("__ID_MSG__"));
    auto contact = library.contact(QStringLiteral("contact-ph"), QStringLiteral("__DEBITOR_IBAN__"),
                                   std::nullopt);
    auto doc = library.document(QStringLiteral("doc-ph"));
    doc->setContact(contact->uid());
    library.save();
    const QString xml = xmlOf(SepaTransfer::xml(*doc, library.settings(),
                                                QStringLiteral("DE02120300000000202051"),
                                                QStringLiteral("__CURRENCY__"), now));
    EXPECT_TRUE(xml.contains(QStringLiteral("<Nm>__DEBITOR_IBAN__</Nm>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<Nm>Payer __REASON__</Nm>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<BICFI>__ID_MSG__</BICFI>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<Ustrd>__CURRENCY__</Ustrd>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<IBAN>DE89370400440532013000</IBAN>")));
}

} // namespace
