/*
 * Drives the bank row of one receipt inside a real window and checks what paying does: which
 * methods the menu offers, which choice is stored, what the banking application receives, which
 * file is written and which alert appears. The library and its generated documents are shared by
 * the whole suite, so the set-up before each test puts the receipt's payment values back.
 * Everything that would wait for a person is replaced: alerts are recorded and answered at once,
 * and the save target comes from a member that the test sets. Results are then read from the
 * record file, the stored defaults, the saved file and the widgets.
 */
#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/base-schema.h"
#include "Database/Schema/contact-schema.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Library/library-test-support.h"
#include "Libs/Extensions/notification-names.h"
#include "Platform/AppKit/popover.h"
#include "Platform/Foundation/alert-presenter.h"
#include "Platform/Foundation/user-defaults.h"
#include "SidebarRight/Bank/Views/qk-info-bank.h"
#include "SidebarRight/Bank/banking-applications.h"
#include "SidebarRight/Bank/payment-methods.h"
#include "support/decimal-literal.h"
#include "support/desktop-entries.h"
#include "support/fixture-library.h"
#include "support/test-environment.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>
#include <gtest/gtest.h>

using testsupport::dec;

namespace {

// Installed with an empty icon path, which is why this application can be listed first and still
// not be stored as the choice.
const QString fakeBank = QStringLiteral("org.example.InfoBank");

// Written by the fake application's program and read back by the tests. It is removed before each
// test, so a line found in it comes from the running test.
QString recordFile()
{
    return desktoptest::applicationsFolder() + QStringLiteral("/info-bank-opened.txt");
}

// Stands in for the modal dialogs so that no test blocks on one. The three kinds of alert share
// one list, so its size counts them all, in order; a missing information text is kept as an empty
// string.
class RecordedAlerts : public platform::AlertPresenter
{
public:
    void showAlert(const QString &message, const std::optional<QString> &information) override
    {
        shown.append({message, information.value_or(QString())});
    }
    // Agrees to every question after recording it.
    bool confirm(const QString &message, const std::optional<QString> &information, const QString &,
                 const std::optional<QString> &) override
    {
        showAlert(message, information);
        return true;
    }
    // Answers with index 0, the first button. Only this kind of alert fills buttonsOfLast, so the
    // buttons found there also tell that the alert offered a choice.
    int choose(const QString &message, const std::optional<QString> &information,
               const QStringList &buttons) override
    {
        showAlert(message, information);
        buttonsOfLast = buttons;
        return 0;
    }
    QList<std::pair<QString, QString>> shown;
    QStringList buttonsOfLast;
};

// One library of the fixture generator, opened as the application opens it, and the bank row
// of its first receipt in a window.
class InfoBankTest : public ::testing::Test
{
protected:
    // Runs once for the suite, since opening and filling a library need not be repeated for each
    // test. The fake application is installed first, so its entry exists before the tests look for
    // banking applications.
    static void SetUpTestSuite()
    {
        desktoptest::installRecordingApplication(fakeBank, QStringLiteral("Info Bank"), QString(),
                                                 recordFile());
        shell = new libtest::Shell;
        library = shell->openReady(libtest::makeLibraryFolder());
        ASSERT_TRUE(library);
        fixturelib::FixtureRecipe recipe;
        recipe.documents = 12;
        contents = fixturelib::generateFixtureLibrary(*library->mainContext(), recipe);
    }
    // The library goes before the shell that opened it. Exchanging the pointer leaves null behind
    // instead of the address of a deleted shell.
    static void TearDownTestSuite()
    {
        library.reset();
        delete std::exchange(shell, nullptr);
    }

    // The receipt outlives each test, so the values set here undo what the previous test changed:
    // a test that ended with a gross of 42.5 and no IBAN hands over a payable document again. The
    // contact is not among them; a test whose result depends on it has to set it. The debtor is
    // restored too, because one test clears its IBAN.
    void SetUp() override
    {
        QFile::remove(recordFile());
        platform::setAlertPresenter(alerts);
        doc = vqGetRecord<DocumentSchema>(library->mainContext().get(),
                                          contents.documentUids.first());
        ASSERT_TRUE(doc);
        doc->setDoctype(std::nullopt);
        doc->setIban(QStringLiteral("DE02120300000000202051"));
        doc->setGross(dec("42.5"));
        doc->setCurrencyCode(QStringLiteral("EUR"));
        doc->setConfirmed(false);
        setDebitor(QStringLiteral("Folvara GmbH"), QStringLiteral("DE89370400440532013000"));
        field = new QKInfoBank(library);
        field->setBankingApplications(&applications);
        field->setUserDefaults(&defaults);
        // Takes the place of the save dialog. It reads saveTarget when it is called, so a test can
        // change the target between two payments, and it keeps the proposed name for checking.
        field->setSaveTargetChooser([this](QWidget *, const QString &name) {
            proposedName = name;
            return saveTarget;
        });
        window.resize(320, 80);
        // A child widget counts as visible only while its window is shown. Without this parent and
        // the show() below, the visibility checks of the tests would say nothing.
        field->view()->setParent(&window);
        window.show();
    }
    // The field was given the addresses of applications and defaults. Both are members of the
    // fixture and still exist here, but not after its destructor.
    void TearDown() override
    {
        field->release();
        platform::setAlertPresenter(nullptr);
    }

    // Changes the paying side of a transfer and saves the context. Passing an empty name or IBAN
    // produces an incomplete SEPA set-up.
    void setDebitor(const std::optional<QString> &name, const std::optional<QString> &iban)
    {
        auto settings = SettingsSchema::vqSingleton(*library->mainContext());
        settings->setSSepaDebitorName(name);
        settings->setSSepaDebitorIBAN(iban);
        vqSaveAndHandleError(*library->mainContext());
    }
    // The explicit template argument makes the variant hold a ManagedObjectPtr. Without it the
    // variant would hold a pointer to DocumentSchema, which is another type to QVariant.
    void show(const std::shared_ptr<DocumentSchema> &document)
    {
        field->setRepresentedObject(QVariant::fromValue<platform::ManagedObjectPtr>(document));
    }
    // Reads the identifier stored in each action, not its visible title. The ids keep the order of
    // the menu, so comparing the lists also checks which method comes first.
    QStringList menuIds() const
    {
        QStringList ids;
        for (QAction *action : field->paymentMenu()->actions())
            ids.append(action->data().toString());
        return ids;
    }

    // Shared by the suite. The members below belong to the fixture object, which GoogleTest
    // creates anew for each test.
    static inline libtest::Shell *shell = nullptr;
    static inline std::shared_ptr<QKFolvaraLibrary> library;
    static inline fixturelib::FixtureContents contents;

    std::shared_ptr<RecordedAlerts> alerts = std::make_shared<RecordedAlerts>();
    platform::UserDefaults defaults {testenv::makeTempFolder() + QStringLiteral("/d.plist")};
    // Neither identifier is installed by these tests, so by default the menu is left with the SEPA
    // methods. Tests that need a bank pass a set of their own.
    BankingApplications applications {
        {QStringLiteral("org.example.NoBankA"), QStringLiteral("org.example.NoBankB"), {}}};
    std::shared_ptr<DocumentSchema> doc;
    QKInfoBank *field = nullptr;
    QWidget window;
    std::optional<QString> saveTarget;
    QString proposedName;
};

// The test stores no choice itself, so the stored "sepa" shows that the first method of the list
// was picked and written to the defaults.
TEST_F(InfoBankTest, WithoutBankingApplicationsTheMenuOffersSepaAndStoresIt)
{
    show(doc);
    EXPECT_EQ(menuIds(), (QStringList {QStringLiteral("sepa"), QStringLiteral("sepa_qr")}));
    EXPECT_EQ(defaults.string(payment::chosenMethodKey), QStringLiteral("sepa"));
    EXPECT_TRUE(field->hasMenu());
    EXPECT_TRUE(field->dropdownView()->isVisible());
    EXPECT_FALSE(field->payButton()->icon().isNull());
}

TEST_F(InfoBankTest, AStaleApplicationFallsBackToTheFirstMethod)
{
    const BankingApplications installed {{fakeBank, QStringLiteral("org.example.NoBankB"), {}}};
    field->setBankingApplications(&installed);
    defaults.set(payment::chosenMethodKey, QStringLiteral("org.example.UninstalledBank"));
    show(doc);
    EXPECT_EQ(menuIds(),
              (QStringList {fakeBank, QStringLiteral("sepa"), QStringLiteral("sepa_qr")}));
    EXPECT_EQ(menuIds().first(), fakeBank);
    // The fake application's entry names no icon: shown first, not stored.
    EXPECT_EQ(defaults.string(payment::chosenMethodKey),
              QStringLiteral("org.example.UninstalledBank"));
}

// Choosing an entry does two things at once: the identifier is stored and the payment starts,
// without a separate call to doPayment(). The gross of 42.5 travels as "42.50", and all four
// reason keys are present whether or not they have text.
TEST_F(InfoBankTest, ChoosingTheBankingApplicationPaysThroughIt)
{
    const BankingApplications installed {{fakeBank, QStringLiteral("org.example.NoBankB"), {}}};
    field->setBankingApplications(&installed);
    show(doc);
    field->handleChange(fakeBank);
    EXPECT_EQ(defaults.string(payment::chosenMethodKey), fakeBank);
    const QStringList opened = desktoptest::waitForLines(recordFile(), 1);
    ASSERT_EQ(opened.size(), 1);
    const QUrl url(opened.first());
    EXPECT_EQ(url.toString(QUrl::RemoveQuery), QStringLiteral("bank://singlepayment"));
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("iban")),
              QStringLiteral("DE02120300000000202051"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("amount")), QStringLiteral("42.50"));
    for (const char *key : {"name", "reason1", "reason2", "reason3", "reason4"})
        EXPECT_TRUE(query.hasQueryItem(QString::fromLatin1(key))) << key;

    // A selection of the PDF view pays with its text; a notice without text does nothing.
    QFile::remove(recordFile());
    // Neither of these two notices carries a text: the first has no object at all, the second has
    // the number 17 where a string is expected.
    auto &centre = platform::NotificationCenter::defaultCenter();
    centre.post(NotificationName::vqShouldPerformPayment, nullptr, {});
    centre.post(NotificationName::vqShouldPerformPayment, nullptr,
                {{NotificationName::objectKey, 17}});
    // That nothing happens cannot be waited for, so the event loop runs for a fixed time in which
    // a wrongly started payment could still arrive.
    QTest::qWait(200);
    EXPECT_FALSE(QFile::exists(recordFile()));
    // The line break in the selection becomes a blank, so both words arrive in the first reason
    // line as "Order 4711".
    centre.post(NotificationName::vqShouldPerformPayment, nullptr,
                {{NotificationName::objectKey, QStringLiteral("Order\n4711")}});
    QTest::qWait(200); // delivered on the field's thread
    const QStringList again = desktoptest::waitForLines(recordFile(), 1);
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(QUrlQuery(QUrl(again.first())).queryItemValue(QStringLiteral("reason1")),
              QStringLiteral("Order 4711"));
}

// Each half leaves out one side of the transfer: first the debtor's IBAN while the receipt has
// one, then the payee's while the debtor is complete. The alerts are not cleared in between, so
// the second is found at index 1.
TEST_F(InfoBankTest, SepaAlertsForMissingSetupAndIban)
{
    defaults.set(payment::chosenMethodKey, QStringLiteral("sepa"));
    // A usable target is set on purpose: if the file is absent at the end, the payment stopped
    // because of the missing IBAN and not for want of a place to save.
    saveTarget = testenv::makeTempFolder() + QStringLiteral("/never.xml");
    setDebitor(QStringLiteral("Folvara GmbH"), QString());
    show(doc);
    field->doPayment();
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].first, QStringLiteral("SEPA Setup"));
    EXPECT_EQ(alerts->buttonsOfLast, QStringList {QStringLiteral("Open settings")});

    setDebitor(QStringLiteral("Folvara GmbH"), QStringLiteral("DE89370400440532013000"));
    // Clearing the receipt's own IBAN is not enough, because the contact's would be used in its
    // place.
    doc->setIban(std::nullopt);
    doc->setContact(std::nullopt);
    field->doPayment();
    ASSERT_EQ(alerts->shown.size(), 2);
    EXPECT_EQ(alerts->shown[1].first, QStringLiteral("IBAN is missing"));
    EXPECT_FALSE(QFile::exists(*saveTarget));
}

TEST_F(InfoBankTest, SepaFileIsSavedWhereChosenAndAFailedWriteIsShown)
{
    defaults.set(payment::chosenMethodKey, QStringLiteral("sepa"));
    const QString folder = testenv::makeTempFolder();
    saveTarget = folder + QStringLiteral("/transfer.xml");
    show(doc);
    field->doPayment();
    EXPECT_TRUE(alerts->shown.isEmpty());
    // The receipt's IBAN has to appear in the written file as an element of its own, so a file
    // that was merely created does not pass.
    QFile saved(*saveTarget);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains("<IBAN>DE02120300000000202051</IBAN>"));
    EXPECT_TRUE(proposedName.endsWith(QStringLiteral(".xml"))) << proposedName.toStdString();

    // The parent of the chosen target is a file: nothing can be written there.
    saveTarget = *saveTarget + QStringLiteral("/inside.xml");
    field->doPayment();
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].first, QStringLiteral("The SEPA file could not be saved."));
    EXPECT_FALSE(QFile::exists(*saveTarget));
}

// A credit note is money to receive, a dollar invoice no euro transfer: the file is refused
// with its reason, and the code's popover says why it shows no code.
TEST_F(InfoBankTest, CreditNotesAndOtherCurrenciesGetNoFileAndNoCodeButAReason)
{
    saveTarget = testenv::makeTempFolder() + QStringLiteral("/never.xml");
    // The alert title is compared as a whole, while the popover's text only has to contain the
    // given words.
    const struct
    {
        const char *gross;
        QString currency;
        QString alert;
        QString inPopover;
    } cases[] = {
        {"-59.50", QStringLiteral("EUR"), QStringLiteral("There is no amount to transfer"),
         QStringLiteral("credit note")},
        {"10", QStringLiteral("USD"), QStringLiteral("SEPA transfers are in euro"),
         QStringLiteral("USD")},
    };
    show(doc);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.gross);
        doc->setGross(dec(c.gross));
        doc->setCurrencyCode(c.currency);
        defaults.set(payment::chosenMethodKey, QStringLiteral("sepa"));
        // Empties the list so that the single alert expected below belongs to this round and not
        // to the one before.
        alerts->shown.clear();
        field->doPayment();
        ASSERT_EQ(alerts->shown.size(), 1);
        EXPECT_EQ(alerts->shown[0].first, c.alert);
        EXPECT_FALSE(QFile::exists(*saveTarget));

        // The same document now goes through the code method. Its popover opens even though there
        // is no image, and the label that otherwise holds the code carries the reason as text.
        defaults.set(payment::chosenMethodKey, QStringLiteral("sepa_qr"));
        field->doPayment();
        EXPECT_TRUE(field->popover()->isVisible());
        EXPECT_TRUE(field->image().isNull());
        const auto *label = field->popover()->findChild<QLabel *>(QStringLiteral("qrImage"));
        ASSERT_TRUE(label);
        EXPECT_TRUE(label->text().contains(c.inPopover)) << label->text().toStdString();
        // Closed so that the visibility check of the next round depends on that round's payment.
        field->popover()->hide();
    }
    // A code again once there is something to pay: the reason is gone.
    doc->setGross(dec("42.5"));
    doc->setCurrencyCode(QStringLiteral("EUR"));
    // The stored method is still "sepa_qr" from the last round, so this payment goes to the code
    // again.
    field->doPayment();
    EXPECT_FALSE(field->image().isNull());
    const auto *label = field->popover()->findChild<QLabel *>(QStringLiteral("qrImage"));
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->text().isEmpty());
    field->popover()->hide();
}

// The popover is hidden between the two payments, so finding it closed afterwards means that the
// second one did not open it. The image must be empty too: the code of the first payment may not
// stay behind.
TEST_F(InfoBankTest, QrCodeOpensOnlyWithAnIban)
{
    defaults.set(payment::chosenMethodKey, QStringLiteral("sepa_qr"));
    show(doc);
    field->doPayment();
    EXPECT_TRUE(field->popover()->isVisible());
    EXPECT_FALSE(field->image().isNull());
    field->popover()->hide();

    doc->setIban(std::nullopt);
    doc->setContact(std::nullopt);
    field->doPayment();
    EXPECT_FALSE(field->popover()->isVisible());
    EXPECT_TRUE(field->image().isNull());
}

// The empty field always shows a hint: the payee's IBAN, else "IBAN", also after the user
// typed one and cleared it again, and for a contact that has no IBAN.
TEST_F(InfoBankTest, EmptyIbanFieldKeepsItsPlaceholderAfterEdits)
{
    auto contact
        = vqGetRecord<ContactSchema>(library->mainContext().get(), contents.contactUids.first());
    ASSERT_TRUE(contact);
    // An empty string and not a missing value: the contact has an IBAN field with nothing in it,
    // which must not become an empty placeholder.
    contact->setIban(QString());
    doc->setContact(contact->uid());
    doc->setIban(std::nullopt);
    show(doc);
    QLineEdit *ibanField = field->ibanField();
    EXPECT_EQ(ibanField->placeholderText(), QStringLiteral("IBAN"));

    ibanField->setFocus();
    ibanField->setText(QStringLiteral("DE02120300000000202051"));
    // Setting the text from code does not emit this signal; Qt sends it when a user presses Return
    // or leaves the field. It is emitted by hand to have the edit taken over.
    Q_EMIT ibanField->editingFinished();
    ibanField->clear();
    Q_EMIT ibanField->editingFinished();
    // The hint also has to survive a refresh of the row, not just the edit itself.
    field->updatePaymentMenu();
    EXPECT_TRUE(ibanField->text().isEmpty());
    EXPECT_EQ(ibanField->placeholderText(), QStringLiteral("IBAN"));
}

} // namespace
