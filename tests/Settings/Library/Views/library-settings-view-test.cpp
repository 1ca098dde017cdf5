/*
 * Tests the library settings window from its tabs down to single fields, on a real library in a
 * test folder. Input goes in as key presses and mouse clicks, and the result is read from the
 * settings objects; other checks change those objects directly and expect the open view to follow.
 * The fixture provides the library and its two settings singletons, all from one main context.
 * Views are shown and exposed before they are operated, since focus and key input depend on a
 * window. The last tests cover keyboard order and layout across the tabs.
 */
#include "Database/Schema/document-schema.h"
#include "Database/Schema/local-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Library/library-test-support.h"
#include "Libs/LoggingCommon/user-log-store.h"
#include "Libs/UI/Views/qk-segmented-control.h"
#include "Platform/Store/managed-object-context.h"
#include "Settings/Library/Views/document-defaults-settings-views.h"
#include "Settings/Library/Views/general-settings-view.h"
#include "Settings/Library/Views/library-settings-pages.h"
#include "Settings/Library/Views/library-settings-view-controller.h"
#include "Settings/Library/Views/library-settings-view.h"
#include "Settings/Library/Views/log-settings-view.h"
#include "Settings/Library/Views/properties-settings-view.h"
#include "Settings/Library/library-settings-tab.h"
#include "Settings/TaxRates/Views/tax-rate-chips-editor.h"
#include "support/log-capture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class LibrarySettings : public ::testing::Test
{
protected:
    LibrarySettings()
    {
        library = shell.openReady(libtest::makeLibraryFolder());
        settings = SettingsSchema::vqSingleton(*library->mainContext());
        locals = LocalSchema::vqSingleton(*library->mainContext());
        // Leaves the context without pending changes, so that a test can later tell whether a view
        // has written something.
        library->mainContext()->save();
    }

    // Enters a rate the way a user does and submits it with Return. The field is cleared first
    // because a refused text stays in it and would otherwise run into the next one.
    void typeRate(TaxRateChipsEditor *editor, const QString &text)
    {
        QLineEdit *field = editor->newRateField();
        field->setFocus();
        field->clear();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }

    // Declared first and therefore destroyed last, after the library and the settings objects have
    // been let go.
    libtest::Shell shell;
    std::shared_ptr<QKFolvaraLibrary> library;
    std::shared_ptr<SettingsSchema> settings;
    std::shared_ptr<LocalSchema> locals;
};

TEST(LibrarySettingsTab, OnlyTheSixRawValuesMakeATab)
{
    QStringList raws;
    for (LibrarySettingsTab tab : allLibrarySettingsTabs) {
        raws.append(rawValue(tab));
        // Each raw value must lead back to its own tab.
        EXPECT_EQ(librarySettingsTabFromRaw(rawValue(tab)), tab);
    }
    EXPECT_EQ(
        raws,
        (QStringList {"general", "properties", "observedFolders", "banking", "templates", "log"}));
    // The match is exact: other case, a shortened name, an empty text and a trailing space are all
    // refused.
    for (const char *raw : {"ObservedFolders", "folders", "", "log "})
        EXPECT_FALSE(librarySettingsTabFromRaw(QString::fromLatin1(raw))) << raw;
}

TEST_F(LibrarySettings, TabsStartOnGeneralSwitchWithoutWritingAndMarkTheLog)
{
    LibrarySettingsView view(library);
    view.resize(900, 700);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.selectedTab(), LibrarySettingsTab::general);
    EXPECT_TRUE(view.tabButton(LibrarySettingsTab::general)->isChecked());
    EXPECT_TRUE(qobject_cast<GeneralSettingsView *>(view.tabContent(LibrarySettingsTab::general)));
    // Buttons left to right in the tabs' order.
    int x = -1;
    // Starting from -1 lets the first button sit at position 0.
    for (LibrarySettingsTab tab : allLibrarySettingsTabs) {
        EXPECT_GT(view.tabButton(tab)->x(), x);
        x = view.tabButton(tab)->x();
    }

    // Stops here if something is already pending; otherwise the check after the clicks could not
    // blame the switching.
    ASSERT_FALSE(library->mainContext()->hasChanges());
    // A tab asks for the same room selected (its title then bolder) or not, so that no
    // button sits elsewhere with another tab selected.
    const auto hints = [&] {
        QList<QSize> sizes;
        for (LibrarySettingsTab tab : allLibrarySettingsTabs)
            sizes.append(view.tabButton(tab)->sizeHint());
        return sizes;
    };
    // Taken with the general tab selected, then compared after each click, so each tab is measured
    // both selected and not.
    const QList<QSize> before = hints();
    for (LibrarySettingsTab tab : allLibrarySettingsTabs) {
        QTest::mouseClick(view.tabButton(tab), Qt::LeftButton);
        EXPECT_EQ(hints(), before) << qPrintable(rawValue(tab));
    }
    // The loop ended on the log tab, so this click is a real change of tab.
    QTest::mouseClick(view.tabButton(LibrarySettingsTab::properties), Qt::LeftButton);
    EXPECT_EQ(view.selectedTab(), LibrarySettingsTab::properties);
    EXPECT_FALSE(library->mainContext()->hasChanges());

    EXPECT_FALSE(view.logTabShowsWarning());
    // An info entry must leave the log tab unmarked; the warning after it sets the mark, and
    // clearing the log takes it away.
    library->userLog().info(QStringLiteral("Imported"));
    EXPECT_FALSE(view.logTabShowsWarning());
    library->userLog().warn(QStringLiteral("Exchange rates could not be loaded"));
    EXPECT_TRUE(view.logTabShowsWarning());
    auto *log = qobject_cast<LogSettingsView *>(view.tabContent(LibrarySettingsTab::log));
    ASSERT_TRUE(log);
    QTest::mouseClick(log->clearButton(), Qt::LeftButton);
    EXPECT_FALSE(view.logTabShowsWarning());
}

TEST_F(LibrarySettings, AClosedLibraryLeavesNewTabsEmptyAndWritesNothing)
{
    LibrarySettingsView view(library);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The view was built while the library was open. Closing it and dropping the fixture's pointer
    // comes before the first visit to the properties tab, whose content therefore has no library
    // to show.
    library->close();
    library.reset();
    view.selectTab(LibrarySettingsTab::properties);
    QWidget *content = view.tabContent(LibrarySettingsTab::properties);
    ASSERT_TRUE(content);
    // The tab still has a content widget, but a bare one without children in place of the real
    // settings view.
    EXPECT_FALSE(qobject_cast<PropertiesSettingsView *>(content));
    EXPECT_TRUE(content->findChildren<QWidget *>().isEmpty());
}

TEST_F(LibrarySettings, TheControllerShowsItsLibraryOrAnEmptyView)
{
    LibrarySettingsViewController controller(library);
    EXPECT_TRUE(qobject_cast<LibrarySettingsView *>(controller.view()));
    // Without a library the controller still has to supply a view, just not the settings view.
    LibrarySettingsViewController none;
    EXPECT_FALSE(qobject_cast<LibrarySettingsView *>(none.view()));
}

// Uses no fixture, because the fixture opens its library, and this test needs one that was never
// opened and so has no context.
TEST(LibrarySettingsWithoutContext, TheAssertionIsLoggedAndNothingIsShown)
{
    // Must precede the view: the assertion is logged while the view is being constructed.
    LogCapture log;
    auto library = std::make_shared<QKFolvaraLibrary>();
    LibrarySettingsView view(library);
    EXPECT_TRUE(log.messages(VqLogLevel_error)
                    .contains(QStringLiteral("Assertion failed: Library must have a moc")));
    EXPECT_EQ(view.tabContent(LibrarySettingsTab::general)->findChildren<QWidget *>().size(), 0);
}

TEST_F(LibrarySettings, TaxRatesByKeys)
{
    TaxRatesSettingsView view(library, settings);
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    TaxRateChipsEditor *editor = view.editor();

    // A decimal comma and a percent sign are accepted: "7,5%" is stored under the key "7.5" with
    // the value 7.5. An accepted rate empties the field.
    typeRate(editor, QStringLiteral("7,5%"));
    EXPECT_EQ(settings->vqDecodeTaxRates(), (std::map<QString, VqTaxRate> {{"7.5", {7.5}}}));
    EXPECT_TRUE(editor->newRateField()->text().isEmpty());

    // Zero, a negative number, more than 100 and plain letters are refused. The text stays in the
    // field for correction and the one stored rate remains alone.
    for (const char *refused : {"0", "-5", "101", "abc"}) {
        typeRate(editor, QString::fromLatin1(refused));
        EXPECT_EQ(editor->newRateField()->text(), QString::fromLatin1(refused));
        EXPECT_EQ(settings->vqDecodeTaxRates().size(), 1u) << refused;
    }
    // Covers a rate typed twice, which gives one chip, the upper limit 100, which is still
    // allowed, and 7.123456, which is rounded to four decimals as 7.1235.
    for (const char *rate : {"19", "5.5", "19", "100", "7.123456"})
        typeRate(editor, QString::fromLatin1(rate));
    // Chips are sorted by number. The stored map is sorted by its text keys, where "100" would
    // come before "19" and "5.5". The character before the percent sign is a thin space.
    EXPECT_EQ(editor->chipTexts(),
              (QStringList {QStringLiteral("5.5\u2009%"), QStringLiteral("7.1235\u2009%"),
                            QStringLiteral("7.5\u2009%"), QStringLiteral("19\u2009%"),
                            QStringLiteral("100\u2009%")}));
    for (const QString &key :
         {QStringLiteral("5.5"), QStringLiteral("7.1235"), QStringLiteral("7.5"),
          QStringLiteral("19"), QStringLiteral("100")}) {
        // Looked up anew in each round, since removing a rate redraws the chips and an older
        // button pointer may be stale.
        QToolButton *remove = editor->removeButton(key);
        ASSERT_TRUE(remove) << key.toStdString();
        QTest::mouseClick(remove, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // Removing the last rate leaves an empty JSON object, not an absent value.
    EXPECT_EQ(settings->sTaxRatesJson(), QByteArray("{}"));
    EXPECT_TRUE(editor->chipTexts().isEmpty());
}

TEST_F(LibrarySettings, UndecodableRatesShowEmptyAndAnAddStoresOnlyTheNewRate)
{
    settings->setSTaxRatesJson(QByteArray("{not json"));
    TaxRatesSettingsView view(library, settings);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_TRUE(view.editor()->chipTexts().isEmpty());
    // Showing the view must not overwrite data it cannot read; the first rate added afterwards
    // replaces it.
    EXPECT_EQ(settings->sTaxRatesJson(), QByteArray("{not json"));
    typeRate(view.editor(), QStringLiteral("19"));
    EXPECT_EQ(settings->vqDecodeTaxRates(), (std::map<QString, VqTaxRate> {{"19", {19}}}));
    // A change from elsewhere (a sync) redraws the chips.
    settings->vqSetTaxRatesList({{QStringLiteral("7"), {7}}});
    EXPECT_EQ(view.editor()->chipTexts(), QStringList {QStringLiteral("7\u2009%")});
}

TEST_F(LibrarySettings, CurrencyAndDefaultDocumentType)
{
    // With no stored currency the text comes from the default locale, and USD stands in where the
    // locale has none.
    settings->setSCurrency(std::nullopt);
    // The tests run in the C locale, which has no currency.
    EXPECT_EQ(CurrencySettingsView::currencyText(*settings), QStringLiteral("USD"));
    {
        QLocale::setDefault(QLocale(QStringLiteral("de_CH")));
        EXPECT_EQ(CurrencySettingsView::currencyText(*settings), QStringLiteral("CHF"));
        // The default locale is global to the process, so it is put back before other checks rely
        // on it.
        QLocale::setDefault(QLocale::c());
    }
    CurrencySettingsView currency(library, settings);
    // Set after the label was built, so this checks that the label follows the setting.
    settings->setSCurrency(QStringLiteral("EUR"));
    EXPECT_EQ(currency.currencyLabel()->text(), QStringLiteral("EUR"));

    settings->setSDefaultDoctype(QStringLiteral("unknown-type"));
    DoctypeViewSettingsView doctype(library, settings);
    doctype.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&doctype));
    // An unknown type shows the first segment, but the stored id stays until the user picks one.
    EXPECT_EQ(doctype.segments()->selectedIndex(), 0);
    EXPECT_EQ(settings->sDefaultDoctype(), QStringLiteral("unknown-type"));
    // In the order of the segments, so that the index of a button is also the index of the id it
    // stores.
    const QString ids[]
        = {DocumentSchema::debitDoctype.toString(), DocumentSchema::creditDoctype.toString(),
           DocumentSchema::defaultDoctypeUid.toString()};
    // Picking the segment shown for the unknown id stores it, too.
    for (int segment : {0, 2, 1}) {
        // Begins with segment 0, which is already shown for the unknown id: a click on it has to
        // write although the selection does not move.
        doctype.segments()->setFocus();
        QTest::mouseClick(doctype.segments()->findChildren<QToolButton *>().at(segment),
                          Qt::LeftButton);
        EXPECT_EQ(settings->sDefaultDoctype(), ids[segment]) << segment;
    }
}

TEST_F(LibrarySettings, GeneralTabWritesAtOnceAndRevisionSafetyGoesBothWays)
{
    GeneralSettingsView view(library, settings, locals);
    view.resize(800, 900);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    QLineEdit *name = view.deviceTitleField();
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Office"));
    // Stored while typing, without Return or a change of focus.
    EXPECT_EQ(locals->title(), QStringLiteral("Office"));
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(name, Qt::Key_Backspace);
    // Emptying the field stores an empty title, which is different from having no title.
    EXPECT_EQ(locals->title(), QString(""));
    EXPECT_TRUE(locals->title().has_value());

    QKSegmentedControl *safety = view.revisionSafetyControl();
    const auto buttons = safety->findChildren<QToolButton *>();
    // The position of a button equals the mode it stores. Going 1, 0, 1 shows that the mode can be
    // switched on, off and on again.
    for (int mode : {1, 0, 1}) {
        QTest::mouseClick(buttons.at(mode), Qt::LeftButton);
        EXPECT_EQ(settings->sRevisionSafetyMode(), mode);
    }
    // The old value is read first, so the test holds whichever default the setting has.
    const bool before = settings->sDuplicateDetection();
    QTest::mouseClick(view.switchFor(QStringLiteral("sDuplicateDetection")), Qt::LeftButton);
    EXPECT_EQ(settings->sDuplicateDetection(), !before);

    // A stored page count of 0 reads as 3; a change from elsewhere shows at once.
    settings->setValue(u"sFeaturePages", 0);
    EXPECT_EQ(view.featurePagesMenu()->currentText(), QStringLiteral("3"));
    view.featurePagesMenu()->setFocus();
    // End jumps to the last entry of the menu, which stores 5.
    QTest::keyClick(view.featurePagesMenu(), Qt::Key_End);
    EXPECT_EQ(settings->vqFeaturePages(), 5);
    settings->setSFeatureDateFormatMDY(true);
    // The month-first format is the first entry of the menu.
    EXPECT_EQ(view.dateFormatMenu()->currentIndex(), 0);
}

TEST_F(LibrarySettings, PropertiesTabDefaultsAndTheTenFieldSwitches)
{
    // Zero stands for a value never chosen. The menus must then show Month for the journal and 1
    // for both day and month.
    settings->setValue(u"sJournalViewPerYear", 0);
    settings->setValue(u"sFinancialYearDay", 0);
    settings->setValue(u"sFinancialYearMonth", 0);
    PropertiesSettingsView view(library, settings);
    view.resize(800, 900);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.journalMenu()->currentText(), QStringLiteral("Month"));
    EXPECT_EQ(view.financialYearDayMenu()->currentText(), QStringLiteral("1"));
    EXPECT_EQ(view.financialYearMonthMenu()->currentText(), QStringLiteral("1"));

    view.financialYearDayMenu()->setFocus();
    // End picks the last day, 31; Down moves the month from the shown 1 to 2. Each menu needs the
    // focus before its key.
    QTest::keyClick(view.financialYearDayMenu(), Qt::Key_End);
    view.financialYearMonthMenu()->setFocus();
    QTest::keyClick(view.financialYearMonthMenu(), Qt::Key_Down);
    EXPECT_EQ(settings->vqFinancialYearDay(), 31);
    EXPECT_EQ(settings->vqFinancialYearMonth(), 2);
    view.journalMenu()->setFocus();
    QTest::keyClick(view.journalMenu(), Qt::Key_End);
    EXPECT_EQ(settings->vqJournal(), 52);
    // The second button makes the payment date the significant one.
    QTest::mouseClick(view.significantDateControl()->findChildren<QToolButton *>().at(1),
                      Qt::LeftButton);
    EXPECT_TRUE(settings->sPaymentDateSignificant());

    for (const char *key :
         {"sShowReference", "sShowTitle", "sShowTax", "sShowContact", "sShowCategory", "sShowTag",
          "sShowNotes", "sShowPayment", "sShowBank", "sShowID"}) {
        QCheckBox *box = view.checkboxFor(QString::fromLatin1(key));
        ASSERT_TRUE(box) << key;
        // Each switch is tested against its own earlier value, so the defaults may differ. The
        // click flips the setting, and writing the old value back must move the box again.
        const bool before = settings->value(QString::fromLatin1(key)).toBool();
        QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_EQ(settings->value(QString::fromLatin1(key)).toBool(), !before) << key;
        // And back from elsewhere.
        settings->setValue(QString::fromLatin1(key), before);
        EXPECT_EQ(box->isChecked(), before) << key;
    }
}

TEST_F(LibrarySettings, TheReferenceCounterTakesWholeNumbersAndKeepsItOtherwise)
{
    settings->setSReferenceCounter(40);
    ReferenceFoldersSettingsView view(library, settings);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.counterField()->text(), QStringLiteral("40"));
    struct Case
    {
        const char *typed;
        qint64 stored;
        bool marked;
    };
    // The rows build on each other: a refused text leaves the counter at -3, the value the second
    // row stored, so their order matters. A sign is allowed; trailing letters, a leading space and
    // an empty field are not. The twenty nines exceed the largest qint64, 9223372036854775807, and
    // are refused, not clipped. The final 7 shows that a good number removes the mark.
    const Case cases[] = {
        {"+12", 12, false}, {"-3", -3, false}, {"12a", -3, true},
        {" 12", -3, true},  {"", -3, true},    {"99999999999999999999", -3, true},
        {"7", 7, false},
    };
    QLineEdit *field = view.counterField();
    field->setFocus();
    // Each text arrives in one edit, as a paste over the selection.
    for (const Case &c : cases) {
        // Typed key by key, "12a" would pass through 1 and 12, both valid numbers that would be
        // stored before the letter arrives.
        QGuiApplication::clipboard()->setText(QString::fromLatin1(c.typed));
        field->selectAll();
        // Pasting an empty clipboard would leave the selected text in place, so the empty case
        // deletes it with Backspace.
        if (*c.typed)
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        else
            QTest::keyClick(field, Qt::Key_Backspace);
        EXPECT_EQ(settings->sReferenceCounter(), c.stored) << c.typed;
        EXPECT_EQ(view.counterMarked(), c.marked) << c.typed;
    }
    // An advance by the library shows in the field.
    settings->setSReferenceCounter(8);
    EXPECT_EQ(field->text(), QStringLiteral("8"));
}

TEST_F(LibrarySettings, BankingFieldsStoreWhatIsTyped)
{
    settings->setSSepaDebitorIBAN(std::nullopt);
    settings->setSSepaDebitorName(QStringLiteral("Erika Mustermann"));
    SepaSettingsView view(library, settings);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // An absent IBAN is shown as an empty field.
    EXPECT_TRUE(view.ibanField()->text().isEmpty());
    EXPECT_EQ(view.nameField()->text(), QStringLiteral("Erika Mustermann"));
    view.ibanField()->setFocus();
    QTest::keyClicks(view.ibanField(), QStringLiteral("de44 5001"));
    // Stored as typed: lower case, space and incomplete length are kept.
    EXPECT_EQ(settings->sSepaDebitorIBAN(), QStringLiteral("de44 5001"));
    view.ibanField()->selectAll();
    QTest::keyClick(view.ibanField(), Qt::Key_Backspace);
    // Once edited, an emptied field stores an empty text and does not go back to the absent value
    // it started from.
    EXPECT_EQ(settings->sSepaDebitorIBAN(), QString(""));
    EXPECT_TRUE(settings->sSepaDebitorIBAN().has_value());
}

} // namespace

// Every control of every tab is reached by Tab, top to bottom (left to right within a row), and
// Shift+Tab walks the same way back.
TEST_F(LibrarySettings, TabReachesEveryControlOfEveryTabInReadingOrder)
{
    LibrarySettingsView view(library);
    view.resize(900, 700);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    for (LibrarySettingsTab tab : allLibrarySettingsTabs) {
        view.selectTab(tab);
        // Lets the new tab's layout take effect before visibility and positions are read.
        QCoreApplication::processEvents();
        QWidget *content = view.tabContent(tab);
        ASSERT_NE(content, nullptr);
        // What Tab should reach: visible, enabled and accepting focus by Tab. A widget with a
        // focus proxy is left out, because the proxy receives the focus in its place.
        const auto reachable = [&](QWidget *w) {
            return w->isVisibleTo(&view) && w->isEnabled()
                && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy();
        };
        QList<QWidget *> wanted;
        for (QWidget *w : content->findChildren<QWidget *>())
            if (reachable(w))
                wanted.append(w);
        // A tab without such controls has no order to check.
        if (wanted.isEmpty())
            continue;

        // The walk starts at the tab's own button, so it also shows that Tab leads from the tab
        // bar into the content.
        view.tabButton(tab)->setFocus(Qt::TabFocusReason);
        QList<QWidget *> walked;
        // The limit ends the walk even if the focus never enters the content or gets stuck outside
        // it. Five controls allow 40 key presses.
        for (int i = 0; i < 4 * int(wanted.size()) + 20; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *now = QApplication::focusWidget();
            // Before the first control is reached, focus may still pass through other widgets such
            // as the remaining tab buttons. After that, leaving the content means the walk is
            // complete.
            if (!now || !content->isAncestorOf(now)) {
                if (!walked.isEmpty())
                    break;
                continue;
            }
            // Meeting a control again means the focus chain has gone round inside the content.
            if (walked.contains(now))
                break;
            walked.append(now);
        }
        const int label = int(tab);
        for (QWidget *w : wanted)
            EXPECT_TRUE(walked.contains(w))
                << "tab " << label << ": " << w->metaObject()->className() << " "
                << w->objectName().toStdString() << " not reached";
        // Reading order: a later control is lower, or on the same row further right.
        for (qsizetype i = 1; i < walked.size(); ++i) {
            // Controls can have different parents, so their positions are mapped to the view
            // before they are compared.
            const QRect a(walked[i - 1]->mapTo(&view, QPoint()), walked[i - 1]->size());
            const QRect b(walked[i]->mapTo(&view, QPoint()), walked[i]->size());
            // Two controls share a row if their vertical extents overlap. With tops at 10 and 20
            // and heights of 30 they do, and the left edges decide; with tops at 10 and 50 they do
            // not, and the tops decide.
            const bool sameRow = b.top() < a.bottom() && a.top() < b.bottom();
            EXPECT_TRUE(sameRow ? b.left() >= a.left() : b.top() >= a.top())
                << "tab " << label << ": " << walked[i]->metaObject()->className() << " at "
                << b.x() << "," << b.y() << " after " << walked[i - 1]->metaObject()->className()
                << " at " << a.x() << "," << a.y();
        }
        // Needs two controls. One step back from the last one must land on the one before it.
        if (walked.size() >= 2) {
            walked.last()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(walked.last(), Qt::Key_Backtab);
            EXPECT_EQ(QApplication::focusWidget(), walked[walked.size() - 2]) << "tab " << label;
        }
    }
}

// The log's list takes the window's height; a form keeps its own and the room stays below it.
TEST_F(LibrarySettings, TheLogTabGrowsWithTheWindowAndFormsDoNot)
{
    LibrarySettingsView view(library);
    view.resize(900, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.selectTab(LibrarySettingsTab::log);
    QCoreApplication::processEvents();
    QWidget *log = view.tabContent(LibrarySettingsTab::log);
    // Measured after the log tab is selected and laid out, as the starting point for the growth.
    const int before = log->height();
    view.resize(900, 900);
    QCoreApplication::processEvents();
    // The window gains 400 pixels and the log must take at least 350 of them, which leaves some
    // slack for the surrounding layout.
    EXPECT_GE(log->height(), before + 350);

    view.selectTab(LibrarySettingsTab::banking);
    QCoreApplication::processEvents();
    QWidget *form = view.tabContent(LibrarySettingsTab::banking);
    // The window is still 900 high here, yet the form may exceed its preferred height by one pixel
    // at most.
    EXPECT_LE(form->height(), form->sizeHint().height() + 1);
}
