/*
 * Tests the gross, tax, contact, category and tags fields against one generated library that the
 * whole suite shares. Before each test the fixture resets the lock, doctype, currency, taxes and
 * rates of one document; other values, such as the gross amount, are set by the tests that need
 * them. A test shows a field, types, clicks or calls its handlers and reads the result from the
 * document, or changes the document and waits for the field to follow. Such changes may reach the
 * field on a later event turn, so many checks poll with a time limit. Contacts and tags added by
 * one test stay in the library for the next.
 */
#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/base-schema.h"
#include "Database/Schema/contact-schema.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Database/Schema/tag-schema.h"
#include "Library/library-test-support.h"
#include "Libs/Extensions/notification-names.h"
#include "Platform/AppKit/token-field.h"
#include "SidebarRight/Props/Views/qk-info-contact.h"
#include "SidebarRight/Props/Views/qk-info-gross.h"
#include "SidebarRight/Props/Views/qk-info-tags.h"
#include "SidebarRight/Props/Views/qk-info-tax-values.h"
#include "support/decimal-literal.h"
#include "support/fixture-library.h"
#include "support/locale-scope.h"
#include "support/typed-text.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using platform::Decimal;
using testsupport::dec;

namespace {

// A library of the fixture generator, opened as the application opens it; each test shows
// one field of its first document in a 300-point wide window.
class InfoMoneyFields : public ::testing::Test
{
protected:
    // Opens the library once for all tests and fills it with ten documents. No tags are generated,
    // so the tag tests meet only tags that tests add.
    static void SetUpTestSuite()
    {
        shell = new libtest::Shell;
        library = shell->openReady(libtest::makeLibraryFolder());
        ASSERT_TRUE(library);
        fixturelib::FixtureRecipe recipe;
        recipe.documents = 10;
        recipe.tags = 0;
        contents = fixturelib::generateFixtureLibrary(*library->mainContext(), recipe);
    }
    // The library is let go before the shell that opened it is deleted, and the exchange leaves
    // the static pointer null.
    static void TearDownTestSuite()
    {
        library.reset();
        delete std::exchange(shell, nullptr);
    }

    // The library outlives each test, so whatever an earlier test changed has to be undone here,
    // above all the lock: an unconfirmed document and a safety mode of 0 reverse what lock() sets.
    void SetUp() override
    {
        doc = vqGetRecord<DocumentSchema>(library->mainContext().get(), contents.documentUids[1]);
        ASSERT_TRUE(doc);
        doc->setDoctype(std::nullopt);
        doc->setConfirmed(false);
        doc->setCurrencyCode(library->currency());
        doc->removeAllTaxValues();
        // Removing the tax values is followed by a new sum, as the tests do after each direct
        // change of tax details, so that the total agrees with the details.
        doc->vqTaxUpdateSum();
        settings()->setSRevisionSafetyMode(0);
        // The rates are given in descending order on purpose of no test: fields show them
        // ascending. This call also saves the context and with it the resets above.
        setRates({dec("19"), dec("7")});
        window.resize(300, 400);
        new QVBoxLayout(&window);
        // Without margins and spacing a field gets the full 300 points, which the width and click
        // position checks depend on.
        window.layout()->setContentsMargins(0, 0, 0, 0);
        window.layout()->setSpacing(0);
    }
    // Releases the fields while the window holding their views still exists.
    void TearDown() override
    {
        for (VqViewControllerBase *field : fields)
            field->release();
    }

    std::shared_ptr<SettingsSchema> settings() const
    {
        return SettingsSchema::vqSingleton(*library->mainContext());
    }
    // Replaces the whole list of rates. The map is keyed by the rate's text, so "19" sorts before
    // "7" in it and a rate given twice is kept once; the order of the rows does not come from
    // here.
    void setRates(const QList<Decimal> &rates)
    {
        std::map<QString, VqTaxRate> list;
        for (const Decimal &rate : rates)
            list.insert({rate.toString(), VqTaxRate {rate.toDouble()}});
        settings()->vqSetTaxRatesList(list);
        vqSaveAndHandleError(*library->mainContext());
    }
    void lock()
    {
        settings()->setSRevisionSafetyMode(1);
        doc->setConfirmed(true);
        vqSaveAndHandleError(*library->mainContext());
        ASSERT_TRUE(doc->vqIsLocked());
    }
    // Appends the field below those already shown, so a test can show several and all of them stay
    // live until TearDown.
    template<class Field>
    Field *show()
    {
        auto *field = new Field(library);
        fields.append(field);
        window.layout()->addWidget(field->view());
        // The stretch takes up the spare height of the window, so the field keeps its own height,
        // which many tests measure.
        static_cast<QVBoxLayout *>(window.layout())->addStretch();
        field->setRepresentedObject(QVariant::fromValue<platform::ManagedObjectPtr>(doc));
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        return field;
    }

    // Shared by the suite and set up once; the document, the window and the fields below belong to
    // a single test.
    static inline libtest::Shell *shell = nullptr;
    static inline std::shared_ptr<QKFolvaraLibrary> library;
    static inline fixturelib::FixtureContents contents;
    std::shared_ptr<DocumentSchema> doc;
    QWidget window;
    QList<VqViewControllerBase *> fields;
};

// The row is 57 high in the library's currency and 83 in a foreign one, when the converted amount
// shows as well.
TEST_F(InfoMoneyFields, GrossRowFollowsTheCurrency)
{
    auto *gross = show<QKInfoGross>();
    EXPECT_EQ(gross->view()->height(), 57);
    // Picks a currency that differs from the library's, whichever that is.
    doc->setCurrencyCode(library->currency() == u"USD" ? QStringLiteral("EUR")
                                                       : QStringLiteral("USD"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return gross->view()->height() == 83; }, 2000));
    EXPECT_TRUE(gross->amountTextField()->isVisible());
    doc->setCurrencyCode(std::nullopt);
    // The height is expected to stay the same, which cannot be polled for, so the field gets 50 ms
    // in which a wrong change would show.
    QTest::qWait(50);
    EXPECT_EQ(gross->view()->height(), 83);
    doc->setCurrencyCode(library->currency());
    EXPECT_TRUE(QTest::qWaitFor([&] { return gross->view()->height() == 57; }, 2000));
}

// Gross and net of one amount use the same decimal and group separators, the locale's.
TEST_F(InfoMoneyFields, GrossAndNetShareTheAmountFormat)
{
    struct Case
    {
        QLocale locale;
        QString shown;
    };
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("1,234.56")},
        {QLocale(QLocale::German, QLocale::Germany), QStringLiteral("1.234,56")},
    };
    for (const Case &c : cases) {
        // Set before the field is built, so both amounts are written in this locale from the
        // start.
        const testsupport::LocaleScope locale(c.locale);
        // Without tax the net amount equals the gross, so both texts must be identical.
        doc->setTax(std::nullopt);
        doc->setGross(dec("1234.56"));
        auto *gross = show<QKInfoGross>();
        EXPECT_EQ(gross->grossTextField()->text(), c.shown) << c.locale.name().toStdString();
        EXPECT_EQ(gross->netTextField()->text(), c.shown) << c.locale.name().toStdString();
    }
}

// The typed amount fixes the rate: 91.50 for a gross of 100 gives 91.5 / 100 = 0.915.
TEST_F(InfoMoneyFields, TypedConvertedAmountSetsTheRateUnlessLocked)
{
    doc->setCurrencyCode(QStringLiteral("CHF"));
    doc->setGross(dec("100"));
    // A rate date is set beforehand so that its removal can be seen: a rate derived from a typed
    // amount has no date.
    doc->setExchangeRateDate(QDateTime::currentDateTime());
    auto *gross = show<QKInfoGross>();
    QLineEdit *amount = gross->amountTextField();
    amount->setFocus();
    // The typed digits replace the amount shown instead of being added to it.
    amount->selectAll();
    QTest::keyClicks(amount, QStringLiteral("91.50"));
    ASSERT_TRUE(amount->isVisible());
    EXPECT_EQ(amount->text(), QStringLiteral("91.50"));
    QTest::keyClick(amount, Qt::Key_Return);
    EXPECT_EQ(doc->amount(), dec("91.5"));
    EXPECT_EQ(doc->exchangeRate(), dec("0.915"));
    EXPECT_EQ(doc->exchangeRateDate(), std::nullopt);

    // No rate can be worked out from a gross of zero, as that would divide by it, so the rate of 2
    // must stay.
    doc->setGross(dec("0"));
    doc->setExchangeRate(dec("2"));
    gross->doSetAmount();
    EXPECT_EQ(doc->exchangeRate(), dec("2"));

    // With a gross of 100 a rate could be worked out again, so now only the lock keeps it at 2.
    doc->setGross(dec("100"));
    lock();
    gross->doSetAmount();
    EXPECT_EQ(doc->exchangeRate(), dec("2"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(gross->amountTextField()->isReadOnly());
}

TEST_F(InfoMoneyFields, AClickInTheTrailingPartOpensTheCurrencyMenu)
{
    auto *gross = show<QKInfoGross>();
    QWidget *field = gross->grossTextField();
    bool menuShown = false;
    // Set up before the click because the click does not return while the menu is open. The timer
    // fires inside it, notes that the menu is visible and closes it; without that the test would
    // hang.
    QTimer::singleShot(300, [&] {
        menuShown = gross->currencyMenu()->isVisible();
        gross->currencyMenu()->close();
    });
    // Ten points from the right edge the topmost child must be the currency button, so the click
    // below lands where a user's would.
    QWidget *trailing = field->childAt(field->width() - 10, field->height() / 2);
    ASSERT_EQ(trailing, gross->currencyButton());
    QTest::mouseClick(trailing, Qt::LeftButton, {}, QPoint(10, trailing->height() / 2));
    EXPECT_TRUE(menuShown);
    // Further left the click edits the amount.
    EXPECT_EQ(field->childAt(field->width() - 60, field->height() / 2), nullptr);
}

// The currency picker lists the common codes first and narrows to what is typed; Return takes
// the first code left, which becomes the document's currency.
TEST_F(InfoMoneyFields, TypingInTheCurrencyPickerNarrowsItAndReturnTakesTheFirst)
{
    auto *gross = show<QKInfoGross>();
    QListWidget *list = gross->currencyList();
    ASSERT_TRUE(list);
    ASSERT_GT(list->count(), 100);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("EUR"));
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("USD"));
    // The menu is one picker, not a grid of every code.
    EXPECT_EQ(gross->currencyMenu()->actions().size(), 1);
    // Filtering hides rows and does not remove them, so the codes on offer are the rows not
    // hidden, in list order.
    const auto shown = [&] {
        QStringList codes;
        for (int row = 0; row < list->count(); ++row) {
            if (!list->item(row)->isHidden())
                codes.append(list->item(row)->text());
        }
        return codes;
    };
    struct Case
    {
        const char *typed;
        QString first;
    };
    // Covers lower case, upper case and incomplete input: "hu" is enough to bring HUF to the top.
    for (const Case &c : {Case {"sek", "SEK"}, Case {"NZ", "NZD"}, Case {"hu", "HUF"}}) {
        SCOPED_TRACE(c.typed);
        // Each case starts again from the full list; otherwise the letters would be added to those
        // of the case before.
        gross->currencyFilter()->clear();
        QTest::keyClicks(gross->currencyFilter(), QString::fromLatin1(c.typed));
        ASSERT_FALSE(shown().isEmpty());
        EXPECT_EQ(shown().first(), c.first);
        for (const QString &code : shown())
            EXPECT_TRUE(code.contains(QString::fromLatin1(c.typed), Qt::CaseInsensitive));
    }
    gross->currencyFilter()->clear();
    QTest::keyClicks(gross->currencyFilter(), QStringLiteral("chf"));
    // Return takes the code from the list, so typing "chf" stores "CHF".
    QTest::keyClick(gross->currencyFilter(), Qt::Key_Return);
    EXPECT_EQ(doc->currencyCode(), QStringLiteral("CHF"));
    doc->setCurrencyCode(library->currency());
}

TEST_F(InfoMoneyFields, TaxRowsPerRateWithTheirHeight)
{
    doc->setCurrencyCode(QStringLiteral("EUR"));
    auto *tax = show<QKInfoTaxValues>();
    ASSERT_EQ(tax->rateButtons().size(), 2);
    // The library keeps its rates in ascending order.
    EXPECT_EQ(tax->rateButtons()[0]->text(), QStringLiteral("7\u2009%"));
    EXPECT_EQ(tax->rateButtons()[1]->text(), QStringLiteral("19\u2009%"));
    EXPECT_EQ(tax->currencyLabels()[0]->text(), QStringLiteral("EUR"));
    // Each rate adds one row to a fixed 63, which is also the height left when there are no rates
    // at all.
    EXPECT_EQ(tax->view()->height(), 2 * QKInfoTaxValues::rowHeight + 63);
    EXPECT_TRUE(tax->sumLabel()->isVisible());
    // At 300 points wide the amount keeps room to type.
    EXPECT_GT(tax->amountFields()[0]->width(), 120);
    // A currency chosen in the gross row reaches every tax row and the total.
    doc->setCurrencyCode(QStringLiteral("CHF"));
    // The second row is awaited as a sign that the change has arrived; the total's label must have
    // followed by then.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return tax->currencyLabels()[1]->text() == QStringLiteral("CHF"); }, 2000));
    EXPECT_EQ(tax->textField()->currencyLabel()->text(), QStringLiteral("CHF"));
}

// Covers both ends of the row count: no rates leaves just the fixed part without the sum label,
// and more than 100 rates are cut off at 100 rows.
TEST_F(InfoMoneyFields, NoRatesAndTooManyRates)
{
    setRates({});
    auto *none = show<QKInfoTaxValues>();
    EXPECT_TRUE(none->rateButtons().isEmpty());
    EXPECT_EQ(none->view()->height(), 63);
    EXPECT_FALSE(none->sumLabel()->isVisible());

    QList<Decimal> many;
    // One rate more than the field shows, 1 to 101 percent.
    for (int i = 1; i <= 101; ++i)
        many.append(Decimal(i));
    setRates(many);
    auto *full = show<QKInfoTaxValues>();
    EXPECT_EQ(full->rateButtons().size(), 100);
    EXPECT_EQ(full->view()->height(), 100 * QKInfoTaxValues::rowHeight + 63);
}

// A rate the document holds tax for has its row, whether or not the library lists it, and a
// rate found while the field is shown gets one too.
TEST_F(InfoMoneyFields, EveryFoundRateHasItsRow)
{
    struct Case
    {
        QList<Decimal> configured;
        QList<std::pair<double, const char *>> found;
        QStringList rows; // rate button titles, top to bottom
        QStringList amounts;
    };
    // First no configured rates, so the rows come from the document alone; then a found 20 % added
    // after the configured 7 and 19, whose amounts stay empty; last a found 19 % that is
    // configured too and must not get a second row.
    const Case cases[] = {
        {{}, {{7, "19.25"}, {19, "37.62"}}, {"7\u2009%", "19\u2009%"}, {"19.25", "37.62"}},
        {{dec("19"), dec("7")},
         {{20, "4.00"}},
         {"7\u2009%", "19\u2009%", "20\u2009%"},
         {"", "", "4.00"}},
        {{dec("19"), dec("7")}, {{19, "1.90"}}, {"7\u2009%", "19\u2009%"}, {"", "1.90"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rows.join(' ').toStdString());
        setRates(c.configured);
        doc->removeAllTaxValues();
        for (const auto &[rate, amount] : c.found)
            doc->vqSetTaxDetailWithPercent(rate, dec(amount));
        doc->vqTaxUpdateSum();
        auto *tax = show<QKInfoTaxValues>();
        QStringList rows, amounts;
        // Buttons and amount fields are parallel lists: the same index means the same row.
        for (int i = 0; i < tax->rateButtons().size(); ++i) {
            rows.append(tax->rateButtons()[i]->text());
            amounts.append(tax->amountFields()[i]->text());
        }
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(amounts, c.amounts);
        EXPECT_TRUE(tax->sumLabel()->isVisible());
        EXPECT_EQ(tax->view()->height(), int(c.rows.size()) * QKInfoTaxValues::rowHeight + 63);
    }

    // Now the field is shown first, without rates or tax, and must grow a row for the 7 % added
    // afterwards.
    setRates({});
    doc->removeAllTaxValues();
    doc->vqTaxUpdateSum();
    auto *tax = show<QKInfoTaxValues>();
    ASSERT_TRUE(tax->rateButtons().isEmpty());
    doc->vqSetTaxDetailWithPercent(7, dec("0.70"));
    doc->vqTaxUpdateSum();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tax->amountFields().size() == 1; }, 2000));
    EXPECT_EQ(tax->amountFields()[0]->text(), QStringLiteral("0.70"));
    EXPECT_EQ(tax->textField()->text(), QStringLiteral("0.70"));
}

TEST_F(InfoMoneyFields, ReturnCommitsARowAndTabGoesToTheNext)
{
    doc->vqSetTaxDetailWithPercent(7, dec("0.70"));
    doc->vqTaxUpdateSum();
    auto *tax = show<QKInfoTaxValues>();
    QLineEdit *seven = tax->amountFields()[0];
    QLineEdit *nineteen = tax->amountFields()[1];
    EXPECT_EQ(seven->text(), QStringLiteral("0.70"));
    nineteen->setFocus();
    QTest::keyClicks(nineteen, QStringLiteral("1.90"));
    QTest::keyClick(nineteen, Qt::Key_Return);
    // Committing the second row leaves the first alone, and the total is summed anew: 0.70 + 1.90
    // = 2.60.
    EXPECT_EQ(doc->taxForRate(19), dec("1.90"));
    EXPECT_EQ(doc->taxForRate(7), dec("0.70"));
    EXPECT_EQ(doc->tax(), dec("2.60"));
    seven->setFocus();
    QTest::keyClick(seven, Qt::Key_Tab);
    EXPECT_TRUE(nineteen->hasFocus());

    seven->setFocus();
    seven->clear();
    QTest::keyClick(seven, Qt::Key_Return);
    // An emptied row removes the tax for that rate, it does not store zero, and the total drops to
    // 1.90.
    EXPECT_EQ(doc->taxForRate(7), std::nullopt);
    EXPECT_EQ(doc->tax(), dec("1.90"));
}

TEST_F(InfoMoneyFields, QuickSetAndLockedTax)
{
    // A gross of 107.00 includes 7.00 at 7 %, since 107 * 7 / 107 = 7. The 3 stored for 19 % must
    // be replaced by the quick set, not added to.
    doc->setGross(dec("107.00"));
    doc->vqSetTaxDetailWithPercent(19, dec("3"));
    doc->vqTaxUpdateSum();
    auto *tax = show<QKInfoTaxValues>();
    ASSERT_TRUE(tax->rateButtons()[0]->isEnabled());
    ASSERT_TRUE(tax->rateButtons()[0]->isVisible());
    QTest::mouseClick(tax->rateButtons()[0], Qt::LeftButton); // 7 %
    EXPECT_EQ(doc->vqTaxDetailsList().size(), 1u);
    EXPECT_EQ(doc->tax(), dec("7"));

    lock();
    auto *locked = show<QKInfoTaxValues>();
    EXPECT_FALSE(locked->rateButtons()[0]->isEnabled());
    EXPECT_TRUE(locked->amountFields()[0]->isReadOnly());
    // Row 1 is the 19 % rate, which would take about 17.08 out of 107.00, so an unchanged total of
    // 7 shows that the call was refused.
    locked->doQuickSet(1);
    locked->doRefreshTaxes();
    EXPECT_EQ(doc->tax(), dec("7"));
}

TEST_F(InfoMoneyFields, ContactCategoryAndTags)
{
    auto *contact = show<QKInfoContact>();
    QLineEdit *box = contact->comboBox()->lineEdit();
    // A name typed freely becomes the document's contact title, and an empty box removes the
    // contact again.
    box->setText(QStringLiteral("someone new"));
    contact->doSetValue();
    EXPECT_EQ(doc->vqContactTitle(), QStringLiteral("someone new"));
    box->setText(QString());
    contact->doSetValue();
    EXPECT_EQ(doc->contact(), std::nullopt);

    auto *category = show<QKInfoCategory>();
    category->comboBox()->lineEdit()->setText(QStringLiteral("Hardware"));
    category->doSetValue();
    const std::optional<QString> hardware = doc->category();
    ASSERT_TRUE(hardware);
    // Unlike the emptied contact above, a blank category is ignored and the earlier one stays.
    category->comboBox()->lineEdit()->setText(QStringLiteral(" "));
    category->doSetValue();
    EXPECT_EQ(doc->category(), hardware);

    // The order of the suggestions depends on the locale, so it is fixed here.
    const testsupport::LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    auto *tags = show<QKInfoTags>();
    EXPECT_EQ(tags->view()->height(), 77);
    tags->addTag(QStringLiteral("Travel"));
    tags->addTag(QStringLiteral("trains"));
    // Tags that differ only in case are separate tags: all three are kept, "tr" finds them
    // whatever their case, and the lower-case "travel" sorts before "Travel".
    tags->addTag(QStringLiteral("travel"));
    EXPECT_EQ(doc->vqTags().size(), 3u);
    EXPECT_EQ(tags->completionsFor(QStringLiteral("tr")),
              (QStringList {QStringLiteral("trains"), QStringLiteral("travel"),
                            QStringLiteral("Travel")}));
    EXPECT_EQ(tags->tokenField()->objectValue().size(), 3);
}

// A document without tags shows a hint in the tags row, not a bare white bar.
TEST_F(InfoMoneyFields, EmptyTagsRowShowsAHint)
{
    // The document is shared by the suite and may still carry tags from an earlier test.
    doc->setVqTags({});
    auto *tags = show<QKInfoTags>();
    EXPECT_TRUE(tags->tokenField()->objectValue().isEmpty());
    EXPECT_EQ(tags->tokenField()->placeholderText(), QStringLiteral("No tags"));
    tags->addTag(QStringLiteral("Travel"));
    EXPECT_EQ(tags->tokenField()->objectValue().size(), 1);
}

// Follows one contact box through completion, matching by title, an archived contact and a locked
// document.
TEST_F(InfoMoneyFields, ContactBoxCompletesFromTheLibrarysLiveContacts)
{
    auto mueller = vqInsertRecord<ContactSchema>(*library->mainContext(), std::nullopt,
                                                 QStringLiteral("Müller Bau"));
    auto archived = vqInsertRecord<ContactSchema>(*library->mainContext(), std::nullopt,
                                                  QStringLiteral("Müllerei Alt"));
    // Two titles begin with the same letters, so only the archived flag can keep this one out of
    // the suggestions.
    archived->setArchived(true);
    vqSaveAndHandleError(*library->mainContext());
    doc->setContact(std::nullopt);

    auto *contact = show<QKInfoContact>();
    QKComboBox *box = contact->comboBox();
    // The box must use the library's own list of senders, which is how contacts added later reach
    // it.
    ASSERT_EQ(box->arrayController(), library->sendersArrayController());
    QTest::qWait(50); // the list takes in the new contacts on its next turn
    box->lineEdit()->setFocus();
    testsupport::typeText(box->lineEdit(), QStringLiteral("mü"));
    // Completion adds the rest of the title but leaves the typed letters as they are, hence the
    // small "m".
    EXPECT_EQ(box->lineEdit()->text(), QStringLiteral("müller Bau"));
    EXPECT_EQ(box->offeredTitles(), QStringList {QStringLiteral("Müller Bau")});
    // Returning the lower-case text assigns the contact whose title it matches.
    box->lineEdit()->setText(QStringLiteral("müller bau"));
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(doc->contact(), mueller->uid());
    // After the match the box replaces what was typed with the contact's own title.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return box->lineEdit()->text() == QStringLiteral("Müller Bau"); }, 2000));

    // An archived contact is not offered, but its title still assigns it.
    box->lineEdit()->setText(QStringLiteral("Müllerei alt"));
    box->commitValue(box->lineEdit()->text());
    EXPECT_EQ(doc->contact(), archived->uid());

    lock();
    auto *locked = show<QKInfoContact>();
    EXPECT_TRUE(locked->comboBox()->lineEdit()->isReadOnly());
    locked->comboBox()->lineEdit()->setText(QString());
    // The emptied box would remove the contact if the document were open. Locked, the contact
    // stays and the box goes back to its title.
    locked->doSetValue();
    EXPECT_EQ(doc->contact(), archived->uid());
    EXPECT_EQ(locked->comboBox()->lineEdit()->text(), QStringLiteral("Müllerei Alt"));
}

TEST_F(InfoMoneyFields, GrossAndTaxFollowValueHighlights)
{
    auto *gross = show<QKInfoGross>();
    auto *tax = show<QKInfoTaxValues>();
    // The palette's own field colour is what a field without a highlight has.
    const QColor none = QApplication::palette().color(QPalette::Base);
    const QColor found(Qt::red);
    const QColor standard(Qt::white);
    // The last two columns are the colours expected in the gross and the tax field. The cases run
    // in order on the same two fields, so each must also replace what the one before left: the
    // last, with no default colour, has to clear the white from the tax field.
    const struct
    {
        const char *name;
        bool withColor;
        bool withDefault;
        QColor gross;
        QColor tax;
    } cases[] = {
        {"gross", true, true, found, standard},
        {"tax", true, true, standard, found},
        // The gross field picks its key first: its own name without colour clears it.
        {"gross", false, true, none, standard},
        {"date", true, false, none, none},
    };
    for (const auto &c : cases) {
        QVariantMap info {{QStringLiteral("name"), QString::fromLatin1(c.name)}};
        // A missing colour is left out of the map altogether, not sent as an empty value.
        if (c.withColor)
            info.insert(QStringLiteral("color"), found);
        if (c.withDefault)
            info.insert(QStringLiteral("defaultColor"), standard);
        platform::NotificationCenter::defaultCenter().post(
            NotificationName::vqShouldUpdateValueHighlights, nullptr, info);
        QCoreApplication::processEvents();
        EXPECT_EQ(gross->grossTextField()->palette().color(QPalette::Base), c.gross) << c.name;
        EXPECT_EQ(tax->textField()->palette().color(QPalette::Base), c.tax) << c.name;
    }
}

} // namespace
