/*
 * Follows a payment from its text to the application that receives it: a reason is reduced to the
 * permitted characters and cut into four lines, the payee's IBAN is looked up, a URL is built, and
 * the URL is opened with a fake bank that records it. Further tests cover which methods are
 * offered, which one is chosen and stored, and which kind of payment an identifier leads to. The
 * text and dispatch tests are plain tables of input and expected result. The others use a fixture
 * that installs the fake bank first.
 */
#include "Platform/Foundation/user-defaults.h"
#include "SidebarRight/Bank/bank-test-fixture.h"
#include "SidebarRight/Bank/banking-applications.h"
#include "SidebarRight/Bank/payment-hand-off.h"
#include "SidebarRight/Bank/payment-methods.h"
#include "SidebarRight/Bank/payment-reason.h"
#include "support/decimal-literal.h"
#include "support/log-capture.h"
#include "support/test-environment.h"

#include <QFile>
#include <QUrlQuery>
#include <gtest/gtest.h>

using banktest::BankLibrary;
using testsupport::dec;

namespace {

TEST(PaymentReason, SepaFilterReplacesOutsideCharactersWithBlanks)
{
    // Each character outside the set turns into one blank, so the length in characters stays the
    // same: "Rechnung", a line break and "Nr. 5" become "Rechnung Nr. 5". If only blanks are left,
    // the result is no value instead of a blank string, as with two line breaks and a euro sign.
    const std::pair<std::optional<QString>, std::optional<QString>> cases[] = {
        {QStringLiteral("Invoice 2024-17"), QStringLiteral("Invoice 2024-17")},
        {QStringLiteral("Rechnung\nNr. 5"), QStringLiteral("Rechnung Nr. 5")},
        {QStringLiteral("Müller & Söhne <ÀÑ> £5 ´x´"),
         QStringLiteral("Müller & Söhne <ÀÑ> £5 ´x´")},
        {QStringLiteral("a\tb€c😀d"), QStringLiteral("a b c d")}, // one blank for the emoji
        {QStringLiteral("ÿÝœ"), std::nullopt}, // not in the set
        {QStringLiteral("\n\n€"), std::nullopt},
        {QStringLiteral("  "), std::nullopt},
        {std::nullopt, std::nullopt},
        {QStringLiteral("x  \n  y"), QStringLiteral("x     y")}, // runs of blanks stay
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(sepaFiltered(input), expected)
            << input.value_or(QStringLiteral("<none>")).toStdString();
}

TEST(PaymentReason, ReasonLinesCutPiecesOf35FromTheFirst140Characters)
{
    // One character longer than a reason line, to show what happens to a remainder of one.
    const QString x36 = QString(36, u'x');
    // The digits repeat from 0 to 9, so a cut made at the wrong place changes the expected text;
    // equal characters would hide it.
    const QString digits150 = [] {
        QString text;
        for (int i = 0; i < 150; ++i)
            text += QChar(u'0' + i % 10);
        return text;
    }();
    struct Case
    {
        std::optional<QString> reason;
        std::array<QString, 4> lines;
    };
    // A line of text is cut after every 35 characters, and a piece with fewer than two non-blank
    // characters is dropped. The 150 digits give pieces starting at 0, 35, 70 and 105, which end
    // at 140, so the last ten digits are lost. After 35 times "a", the rest " b" is dropped and
    // "second" moves up to the second line, while " bc" is kept with its leading blank and pushes
    // "second" to the third.
    const Case cases[] = {
        {std::nullopt, {}},
        {QString(), {}},
        {x36, {QString(35, u'x'), {}, {}, {}}}, // the 36th character is dropped
        {digits150,
         {digits150.mid(0, 35), digits150.mid(35, 35), digits150.mid(70, 35),
          digits150.mid(105, 35)}},
        {QStringLiteral("Rent March"), {QStringLiteral("Rent March"), {}, {}, {}}},
        // A remainder of one non-blank character after a cut is dropped; each line starts a
        // piece of its own.
        {QString(35, u'a') + QStringLiteral(" b\nsecond"),
         {QString(35, u'a'), QStringLiteral("second"), {}, {}}},
        {QString(35, u'a') + QStringLiteral(" bc\nsecond"),
         {QString(35, u'a'), QStringLiteral(" bc"), QStringLiteral("second"), {}}},
        {QStringLiteral("x"), {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(reasonLines(c.reason), c.lines)
            << c.reason.value_or(QStringLiteral("<none>")).toStdString();
    // Only characters outside the set: nothing to write, four empty lines.
    EXPECT_EQ(reasonLines(sepaFiltered(QStringLiteral("€€\n€"))), (std::array<QString, 4> {}));
}

// The document has a title, but a reason comes from the template alone: neither settings without a
// template nor missing settings fall back to the title.
TEST(PaymentReason, TemplateReasonExpandsForTheDocument)
{
    BankLibrary library;
    auto doc = library.document(QStringLiteral("doc-reason"));
    doc->setTitle(QStringLiteral("Invoice 42"));
    EXPECT_EQ(templatePaymentReason(doc, library.settings()), std::nullopt); // no template
    EXPECT_EQ(templatePaymentReason(doc, nullptr), std::nullopt);
}

// The record file is removed before each test, so waiting for one line cannot be satisfied by a
// payment of an earlier test. The library is a member and therefore new for each test.
class PaymentHandOff : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { banktest::installFakeBankingApplication(); }
    void SetUp() override { QFile::remove(banktest::recordFile()); }

    BankLibrary library;
};

TEST_F(PaymentHandOff, TheBankingApplicationGetsTheSinglePaymentUrl)
{
    // The ampersand in the name is there to test the encoding: written into the query as it
    // stands, it would end the value after "Müller ".
    auto contact = library.contact(QStringLiteral("contact-1"), QStringLiteral("Müller & Co"),
                                   QStringLiteral("DE02120300000000202051"));
    auto doc = library.document(QStringLiteral("doc-pay"));
    doc->setContact(contact->uid());
    doc->setGross(dec("1234.5"));
    library.save();

    const std::optional<QString> iban = paymentIban(doc);
    ASSERT_EQ(iban, QStringLiteral("DE02120300000000202051")); // the contact's
    // The reason is filtered before it goes into the URL, which turns the line break into a blank.
    // The resulting "Invoice 7 March" has 15 characters and fits into the first of the four lines.
    const QString url
        = singlePaymentUrl(*doc, iban, sepaFiltered(QStringLiteral("Invoice 7\nMarch")));
    // Has to exist before the URL is opened, or the message about the start of the payment would
    // be missed.
    LogCapture log;
    ASSERT_TRUE(openPaymentUrl(url, QString::fromLatin1(banktest::fakeBankId)));
    const QStringList opened = banktest::waitForRecord(1);
    ASSERT_EQ(opened.size(), 1);
    const QUrl received(opened.first());
    EXPECT_EQ(received.scheme(), QStringLiteral("bank"));
    EXPECT_EQ(received.host(), QStringLiteral("singlepayment"));
    const QUrlQuery query(received);
    // A list and not a map, so the order of the parameters is checked as well as their values. The
    // gross of 1234.5 is expected with a thousands separator and two decimals.
    const QList<std::pair<QString, QString>> expected {
        {QStringLiteral("name"), QStringLiteral("Müller & Co")},
        {QStringLiteral("iban"), QStringLiteral("DE02120300000000202051")},
        {QStringLiteral("amount"), QStringLiteral("1,234.50")},
        {QStringLiteral("reason1"), QStringLiteral("Invoice 7 March")},
        {QStringLiteral("reason2"), QString()},
        {QStringLiteral("reason3"), QString()},
        {QStringLiteral("reason4"), QString()},
    };
    EXPECT_EQ(query.queryItems(QUrl::FullyDecoded), expected);

    // The log names the hand-off, never the payment's data.
    const QStringList lines = log.messages(VqLogLevel_info);
    ASSERT_TRUE(
        lines.contains(QStringLiteral("Starting payment request with URL: bank://singlepayment")));
    // Goes through the captured lines of every level, not only the info messages. The first
    // characters of the IBAN are enough to find it, even if a message held only part of the
    // number.
    for (const LogCapture::Line &line : log.lines()) {
        EXPECT_FALSE(line.message.contains(QStringLiteral("DE0212"))) << line.message.toStdString();
        EXPECT_FALSE(line.message.contains(QStringLiteral("Invoice")))
            << line.message.toStdString();
    }
}

// The two URL forms treat missing values differently. The single payment keeps its reason keys and
// leaves them empty, while the transfer leaves out the remittance text when there is no reason.
TEST_F(PaymentHandOff, MissingValuesTravelEmpty)
{
    auto doc = library.document(QStringLiteral("doc-empty"));
    library.save();
    const QUrlQuery single(QUrl(singlePaymentUrl(*doc, paymentIban(doc), std::nullopt)));
    EXPECT_EQ(single.queryItemValue(QStringLiteral("name")), QString());
    EXPECT_EQ(single.queryItemValue(QStringLiteral("iban")), QString());
    EXPECT_EQ(single.queryItemValue(QStringLiteral("amount")), QString());
    // The value of a key is an empty string both when it is empty and when it is absent, so only
    // this kind of check tells the two apart.
    EXPECT_TRUE(single.hasQueryItem(QStringLiteral("reason4")));

    const QUrlQuery transfer(QUrl(
        transferUrl(QStringLiteral("banktransfer://transfer"), *doc, std::nullopt, std::nullopt)));
    EXPECT_EQ(transfer.queryItemValue(QStringLiteral("creditorname")), QString());
    EXPECT_EQ(transfer.queryItemValue(QStringLiteral("amount")), QString());
    EXPECT_FALSE(transfer.hasQueryItem(QStringLiteral("remittancetext")));

    // The transfer form writes the amount as it is, "19.9", without the second decimal that the
    // single payment adds.
    doc->setGross(dec("19.9"));
    const QUrlQuery withGross(QUrl(transferUrl(QStringLiteral("banktransfer://transfer"), *doc,
                                               QStringLiteral("AT61"), QStringLiteral("a b"))));
    EXPECT_EQ(withGross.queryItemValue(QStringLiteral("amount")), QStringLiteral("19.9"));
    EXPECT_EQ(withGross.queryItemValue(QStringLiteral("remittancetext")), QStringLiteral("a b"));
}

// Three results have to be kept apart: no value when neither the document nor a contact offers an
// IBAN, an empty string when the contact's field is empty, and the document's own IBAN, which is
// taken before the contact's.
TEST_F(PaymentHandOff, TheDocumentsOwnIbanWinsAndAnEmptyContactIbanCounts)
{
    auto contact = library.contact(QStringLiteral("contact-2"), QStringLiteral("Shop"), QString());
    auto doc = library.document(QStringLiteral("doc-iban"));
    EXPECT_EQ(paymentIban(doc), std::nullopt); // no contact, no IBAN
    doc->setContact(contact->uid());
    library.save();
    EXPECT_EQ(paymentIban(doc), QString()); // present but empty
    doc->setIban(QStringLiteral("CH9300762011623852957"));
    EXPECT_EQ(paymentIban(doc), QStringLiteral("CH9300762011623852957"));
}

// The two calls fail for different reasons: the first has a proper URL but no such application,
// the second an installed application but a text that is no URL. Both report it by returning
// false, and nothing is recorded.
TEST_F(PaymentHandOff, NothingOpensForAnUnknownApplicationOrABadUrl)
{
    EXPECT_FALSE(openPaymentUrl(QStringLiteral("bank://singlepayment?a=1"),
                                QStringLiteral("org.example.NotInstalled")));
    EXPECT_FALSE(
        openPaymentUrl(QStringLiteral("no url at all"), QString::fromLatin1(banktest::fakeBankId)));
    EXPECT_TRUE(banktest::waitForRecord(0).isEmpty());
}

class PaymentMethods : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { banktest::installFakeBankingApplication(); }

    // Reduces the methods to their identifiers in the given order, so that a comparison also
    // covers the order of the menu.
    static QStringList ids(const QList<payment::Method> &methods)
    {
        QStringList result;
        for (const payment::Method &method : methods)
            result.append(method.id);
        return result;
    }

    platform::UserDefaults defaults {testenv::makeTempFolder() + QStringLiteral("/defaults.plist")};
};

// The returned number is an index into the list. With nothing stored it is 0, and "sepa" is
// written to the defaults; with "sepa_qr" stored it is 1, and the stored value stays as it was.
TEST_F(PaymentMethods, WithoutBankingApplicationsSepaIsChosenAndStored)
{
    const BankingApplications none(
        {QStringLiteral("org.example.NoBankA"), QStringLiteral("org.example.NoBankB"), {}});
    EXPECT_TRUE(none.installedIds().isEmpty());
    const QList<payment::Method> methods = payment::availableMethods(none);
    EXPECT_EQ(ids(methods), (QStringList {QStringLiteral("sepa"), QStringLiteral("sepa_qr")}));
    EXPECT_EQ(methods[0].title, QStringLiteral("SEPA"));
    EXPECT_EQ(methods[1].title, QStringLiteral("SEPA QR Code"));
    EXPECT_FALSE(methods[0].icon.isNull());

    EXPECT_EQ(payment::chooseMethod(methods, defaults), 0);
    EXPECT_EQ(defaults.string(payment::chosenMethodKey), QStringLiteral("sepa"));
    defaults.set(payment::chosenMethodKey, QStringLiteral("sepa_qr"));
    EXPECT_EQ(payment::chooseMethod(methods, defaults), 1);
    EXPECT_EQ(defaults.string(payment::chosenMethodKey), QStringLiteral("sepa_qr"));
}

// The removed bank is both one of the configured identifiers and the stored choice. Being
// configured does not make it available: it is missing from the list, so index 0 is chosen and the
// fake bank, which has an icon, replaces it in the defaults.
TEST_F(PaymentMethods, AnInstalledApplicationComesFirstAndAStaleChoiceFallsBackToIt)
{
    const BankingApplications apps(
        {QString::fromLatin1(banktest::fakeBankId), QStringLiteral("org.example.RemovedBank"), {}});
    EXPECT_EQ(apps.installedIds(), QStringList {QString::fromLatin1(banktest::fakeBankId)});
    const QList<payment::Method> methods = payment::availableMethods(apps);
    EXPECT_EQ(ids(methods),
              (QStringList {QString::fromLatin1(banktest::fakeBankId), QStringLiteral("sepa"),
                            QStringLiteral("sepa_qr")}));
    EXPECT_EQ(methods[0].title, QStringLiteral("Fake Bank"));
    EXPECT_FALSE(methods[0].icon.isNull());

    defaults.set(payment::chosenMethodKey, QStringLiteral("org.example.RemovedBank"));
    EXPECT_EQ(payment::chooseMethod(methods, defaults), 0);
    EXPECT_EQ(defaults.string(payment::chosenMethodKey), QString::fromLatin1(banktest::fakeBankId));

    // A first method without an image is shown but not stored.
    QList<payment::Method> withoutImage = methods;
    // Changes the copy only; the icon is the one thing that differs from the case above.
    withoutImage[0].icon = QIcon();
    defaults.set(payment::chosenMethodKey, QStringLiteral("gone"));
    EXPECT_EQ(payment::chooseMethod(withoutImage, defaults), 0);
    EXPECT_EQ(defaults.string(payment::chosenMethodKey), QStringLiteral("gone"));
}

// "sepa" has to match as a whole, since "sepafile" is treated as a banking application. The code
// method and the transfer application also accept longer identifiers that begin with theirs, such
// as "sepa_qr_v2" and "org.example.Transfer.beta". What matches none of these is paid through the
// single payment URL.
TEST(PaymentDispatch, IdentifiersChooseTheirMethod)
{
    const QString transfer = QStringLiteral("org.example.Transfer");
    const std::pair<QString, payment::Dispatch> cases[] = {
        {QStringLiteral("sepa"), payment::Dispatch::sepaFile},
        {QStringLiteral("sepa_qr"), payment::Dispatch::sepaQrCode},
        {QStringLiteral("sepa_qr_v2"), payment::Dispatch::sepaQrCode},
        {QStringLiteral("org.example.Transfer"), payment::Dispatch::transferApp},
        {QStringLiteral("org.example.Transfer.beta"), payment::Dispatch::transferApp},
        {QStringLiteral("org.example.Single"), payment::Dispatch::singlePaymentApp},
        {QStringLiteral("sepafile"), payment::Dispatch::singlePaymentApp},
    };
    for (const auto &[id, expected] : cases)
        EXPECT_EQ(payment::dispatchFor(id, transfer), expected) << id.toStdString();
}

} // namespace
