/*
 * Tests the panes of the app settings window against the process-wide user defaults, along with
 * the language names and modifier key queries they use. A click or key press on a control has to
 * reach the stored value at once, and stored values have to show up in the controls. Because the
 * store is shared by the whole process, the GeneralPane fixture removes the keys its tests use
 * before each of them. Tests that touch only the OCR pane do not use that fixture.
 */
#include "Libs/UI/modifier-keys.h"
#include "Settings/UserDefaults/Views/general-screen.h"
#include "Settings/UserDefaults/Views/ocr-screen.h"
#include "Settings/UserDefaults/Views/settings-pane-item.h"
#include "Settings/UserDefaults/user-defaults-shared.h"
#include "Settings/UserDefaults/vision-language-name.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

platform::UserDefaults &defaults()
{
    return platform::UserDefaults::standard();
}

// Each test starts from what a new installation has stored, also when the tests of this binary
// run in one process.
class GeneralPane : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Removing a key differs from storing false: afterwards a read gives the registered or
        // fallback value, which is how the reminder switch can start as on.
        for (const QString &key :
             {DefaultsKey::reminderActive, DefaultsKey::reminderEndOf, DefaultsKey::reminderPeriod,
              DefaultsKey::tempFolderCleanup, DefaultsKey::automaticallyUpdate, DefaultsKey::beta})
            defaults().removeObject(key);
    }
};

TEST(AppSettingsPanes, ItemsComeInTheWindowsOrderWithTheirContent)
{
    const SettingsPaneItem panes[] = {generalPaneItem(), ocrPaneItem()};
    EXPECT_EQ(panes[0].identifier, QStringLiteral("general"));
    EXPECT_EQ(panes[1].identifier, QStringLiteral("ocr"));
    EXPECT_EQ(panes[0].title, QStringLiteral("General"));
    EXPECT_EQ(panes[0].imageDescription, panes[0].title);
    // makeContent returns a plain pointer, and the test takes ownership of the widget. The casts
    // below show which screen each item builds.
    std::unique_ptr<QWidget> general(panes[0].makeContent());
    std::unique_ptr<QWidget> ocr(panes[1].makeContent());
    EXPECT_TRUE(qobject_cast<GeneralScreen *>(general.get()));
    EXPECT_TRUE(qobject_cast<OcrScreen *>(ocr.get()));
}

TEST_F(GeneralPane, TheReminderMenusFollowTheSwitchAndKeepTheirValues)
{
    // The values are stored before the pane is built, so its menus start from them. 1 differs from
    // the 0 that an untouched menu shows, which makes a lost value visible.
    defaults().set(DefaultsKey::reminderEndOf, 1);
    defaults().set(DefaultsKey::reminderPeriod, 1);
    GeneralScreen pane;
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    ASSERT_TRUE(pane.reminderSwitch()->isChecked()); // on when nothing is stored
    EXPECT_TRUE(pane.reminderEndOfMenu()->isEnabled());

    // Switching off stores false and disables both menus with their row, but it must leave the two
    // menu values in the store.
    QTest::mouseClick(pane.reminderSwitch(), Qt::LeftButton);
    EXPECT_FALSE(defaults().object(DefaultsKey::reminderActive).toBool());
    EXPECT_FALSE(pane.reminderEndOfMenu()->isEnabled());
    EXPECT_FALSE(pane.reminderPeriodMenu()->isEnabled());
    EXPECT_FALSE(pane.reminderRow()->isEnabled());
    EXPECT_EQ(defaults().object(DefaultsKey::reminderEndOf).toInt(), 1);

    // The keyboard turns it on again; the menus show what stayed stored.
    pane.reminderSwitch()->setFocus();
    // Space toggles the focused check box, so this takes the same path as the click but by
    // keyboard.
    QTest::keyClick(pane.reminderSwitch(), Qt::Key_Space);
    EXPECT_TRUE(defaults().object(DefaultsKey::reminderActive).toBool());
    EXPECT_TRUE(pane.reminderEndOfMenu()->isEnabled());
    // The stored 1 stands for the second entry in both menus: "At the end" in one and "month" in
    // the other.
    EXPECT_EQ(pane.reminderEndOfMenu()->currentText(), QStringLiteral("At the end"));
    EXPECT_EQ(pane.reminderPeriodMenu()->currentText(), QStringLiteral("month"));
}

TEST_F(GeneralPane, EndOfQuarterStoresOneAndTwo)
{
    GeneralScreen pane;
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    // With nothing stored the menu starts at its first entry, so one Down below selects index 1.
    EXPECT_EQ(pane.reminderEndOfMenu()->currentIndex(), 0);
    pane.reminderEndOfMenu()->setFocus();
    QTest::keyClick(pane.reminderEndOfMenu(), Qt::Key_Down);
    pane.reminderPeriodMenu()->setFocus();
    // End jumps to the last entry of the period menu, which is stored as 2.
    QTest::keyClick(pane.reminderPeriodMenu(), Qt::Key_End);
    EXPECT_EQ(defaults().object(DefaultsKey::reminderEndOf).toLongLong(), 1);
    EXPECT_EQ(defaults().object(DefaultsKey::reminderPeriod).toLongLong(), 2);
}

TEST_F(GeneralPane, EverySwitchStoresAtOnceAndAnotherPaneShowsIt)
{
    // Both panes exist before any click, and only the first one is operated. The second can show
    // the new state only by following the store while it is alive.
    GeneralScreen first;
    GeneralScreen second;
    first.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
    struct Case
    {
        // A member pointer lets the same row reach the matching check box in both panes.
        QCheckBox *(GeneralScreen::*control)() const;
        QString key;
        bool initially;
    };
    const Case cases[] = {
        {&GeneralScreen::cleanupSwitch, DefaultsKey::tempFolderCleanup, false},
        {&GeneralScreen::automaticSwitch, DefaultsKey::automaticallyUpdate, false},
        {&GeneralScreen::betaSwitch, DefaultsKey::beta, false},
    };
    for (const Case &c : cases) {
        QCheckBox *box = (first.*c.control)();
        EXPECT_EQ(box->isChecked(), c.initially) << c.key.toStdString();
        // One click flips the box, so the stored value and the other pane are both expected to be
        // the opposite of `initially`.
        QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_EQ(defaults().object(c.key).toBool(), !c.initially) << c.key.toStdString();
        EXPECT_EQ((second.*c.control)()->isChecked(), !c.initially) << c.key.toStdString();
    }
}

TEST_F(GeneralPane, TheCheckButtonAsksTheUpdaterForNoBetaCheckEvenWithBetaOn)
{
    GeneralScreen pane;
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    // No updater: nothing happens.
    QTest::mouseClick(pane.checkButton(), Qt::LeftButton);
    // Declared after the first click, so that click cannot add to the list. It only shows that a
    // missing updater is tolerated.
    QList<bool> checks;
    // The callback is shared by all GeneralScreen objects and captures the local list by
    // reference. It is cleared again below, before the list goes out of scope.
    GeneralScreen::setUpdateCheck([&](bool beta) { checks.append(beta); });
    QTest::mouseClick(pane.betaSwitch(), Qt::LeftButton);
    QTest::mouseClick(pane.checkButton(), Qt::LeftButton);
    GeneralScreen::setUpdateCheck({});
    // Exactly one call with false is expected: the button passes false although the beta switch
    // was turned on just before, and the switch by itself starts no check.
    EXPECT_EQ(checks, QList<bool> {false});
    EXPECT_TRUE(defaults().object(DefaultsKey::beta).toBool());
}

TEST(OcrScreen, LanguagesFallBackToEnglishAndTheMenuStoresTheCode)
{
    // An empty list of recognizable languages still leaves one entry, so the menu is not empty.
    EXPECT_EQ(OcrScreen(QStringList {}).languages(), QStringList {QStringLiteral("en-US")});

    OcrScreen pane(
        QStringList {QStringLiteral("en-US"), QStringLiteral("de-DE"), QStringLiteral("zh-Hans")});
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    QComboBox *menu = pane.languageMenu();
    ASSERT_EQ(menu->count(), 3);
    EXPECT_EQ(menu->currentData().toString(), QStringLiteral("en-US"));
    menu->setFocus();
    // Down moves from en-US to de-DE, the second entry. The menu stores the entry's data, which is
    // the language code, and not the name it displays.
    QTest::keyClick(menu, Qt::Key_Down);
    EXPECT_EQ(defaults().object(DefaultsKey::visionLanguage).toString(), QStringLiteral("de-DE"));
    for (QCheckBox *option : {pane.guessLanguageSwitch(), pane.bestRecognitionSwitch()})
        EXPECT_TRUE(option->isChecked());
    // Both options start as on, so one click has to store false.
    QTest::mouseClick(pane.bestRecognitionSwitch(), Qt::LeftButton);
    EXPECT_FALSE(defaults().object(DefaultsKey::visionBest).toBool());
}

TEST(OcrScreen, ATranslationOfTheCodeWinsOverTheLanguagesName)
{
    // The strings table names the script variants; other codes get the locale's name.
    EXPECT_EQ(vqVisionLanguageDisplayName(QStringLiteral("zh-Hans")),
              QStringLiteral("Chinese (Simplified)"));
    EXPECT_EQ(vqVisionLanguageDisplayName(QStringLiteral("de-DE")), QStringLiteral("German"));
    EXPECT_EQ(vqVisionLanguageDisplayName(QStringLiteral("fr")), QStringLiteral("French"));
    // A code that names no known language ends up as English, where "fr" and "de-DE" above resolve
    // to their own names.
    EXPECT_EQ(vqVisionLanguageDisplayName(QStringLiteral("qqq")), QStringLiteral("English"));
}

// Answers the modifier queries while it handles a key event.
class ModifierProbe : public QWidget
{
public:
    // One entry for each press of A, in the order shift, option, command.
    QList<std::array<bool, 3>> seen;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // The modifier keys' own presses come first; the letter's is the one that counts.
        if (event->key() == Qt::Key_A)
            seen.append({vqIsShiftKeyDown(), vqIsOptionKeyDown(), vqIsCommandKeyDown()});
    }
};

TEST(ModifierKeys, TheQueriesReadTheEventBeingHandled)
{
    // The probe asks during delivery of the event, because the queries answer for the event being
    // handled and not for a later moment.
    ModifierProbe probe;
    probe.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&probe));
    // The rows expected below show the mapping: Alt counts as the option key and Qt's
    // ControlModifier as the command key. The last press has no modifier and has to report none,
    // so nothing is carried over from the press before.
    QTest::keyClick(&probe, Qt::Key_A, Qt::AltModifier);
    QTest::keyClick(&probe, Qt::Key_A, Qt::ShiftModifier | Qt::ControlModifier);
    QTest::keyClick(&probe, Qt::Key_A);
    const QList<std::array<bool, 3>> expected {
        {false, true, false}, {true, false, true}, {false, false, false}};
    EXPECT_EQ(probe.seen, expected);
    // After the keys were let go, nothing is held.
    EXPECT_FALSE(vqIsOptionKeyDown());
}

} // namespace
