/*
 * Drives the shared library creation dialog the way a user does, with key and mouse events sent to
 * the current panel and its form, and then compares the widgets, the StateCreate behind them and
 * the disk. A request opens a panel; confirming it either shows a refusal and keeps the panel
 * open, or closes it and hands the chosen location to the caller. Both a new request and a switch
 * of the storage type put another panel in place of the current one, so panel and form pointers
 * have to be fetched again after either. The dialog outlives a single test, which is why the
 * fixture resets it each time.
 */
#include "Database/Create/Views/library-create-dialog.h"
#include "Database/Create/Views/library-create-new-document.h"
#include "Database/Create/Views/library-create-panel.h"
#include "Database/Create/Views/library-create-view.h"
#include "Database/Create/Views/password-strength-meter.h"
#include "Database/Storage/info-file.h"
#include "Import/library-opener.h"
#include "Platform/Foundation/user-defaults.h"
#include "support/log-capture.h"
#include "support/service-override.h"
#include "support/test-environment.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Stands in for the real opener and only notes the URLs, so a test can see which library would be
// opened without opening it.
class RecordingOpener : public LibraryOpener
{
public:
    void openDocumentAtUrl(const QUrl &url) override { opened.append(url); }
    QList<QUrl> opened;
};

// One confirmed request. Sharing ownership of the state lets a test inspect the choices after the
// panel has closed.
struct Confirmed
{
    QUrl url;
    std::shared_ptr<StateCreate> state;
};

class CreationDialog : public ::testing::Test
{
protected:
    // The dialog is shared by the tests and its callback points into this fixture, so it is reset
    // before the fixture goes away. The event pass lets work queued by the closing panel run now
    // and not in the next test.
    void TearDown() override
    {
        VqLibraryCreateDialog::shared().reset();
        QApplication::processEvents();
    }

    VqLibraryCreateDialog &dialog() { return VqLibraryCreateDialog::shared(); }
    // Null once a panel has been confirmed or cancelled, which the tests use to tell that it
    // closed.
    VqLibraryCreatePanel *panel() { return dialog().currentPanel(); }
    VqLibraryCreateView *form() { return dialog().currentForm(); }

    // A request whose confirmed locations are recorded.
    void request(StateCreateMode mode, bool isPackage = true,
                 std::optional<QString> initialName = {})
    {
        // The callback only records. Nothing is created at the confirmed location, so whatever a
        // test finds on disk afterwards was done by the dialog itself.
        dialog().show(mode, isPackage, std::nullopt, std::nullopt, initialName,
                      [this](const QUrl &url, std::shared_ptr<StateCreate> state) {
                          confirmed.append({url, std::move(state)});
                      });
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(panel());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel()));
    }

    // Replaces the name field's text by typing.
    void typeName(const QString &name)
    {
        // Select and delete first, so that an empty name really leaves an empty field. This also
        // removes the package extension, which the dialog adds again on confirmation: "Books" ends
        // up as "Books.folvara-space".
        panel()->nameField()->selectAll();
        QTest::keyClick(panel()->nameField(), Qt::Key_Backspace);
        QTest::keyClicks(panel()->nameField(), name);
    }
    void typeFolder(const QString &folder)
    {
        panel()->folderField()->selectAll();
        QTest::keyClick(panel()->folderField(), Qt::Key_Backspace);
        QTest::keyClicks(panel()->folderField(), folder);
    }
    void click(QWidget *widget) { QTest::mouseClick(widget, Qt::LeftButton); }
    void clickSwitch(QCheckBox *box)
    {
        // A switch without text: its indicator is the whole of it.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
    }
    // The panel after the deferred replacement of a storage-type switch.
    VqLibraryCreatePanel *panelAfterSwitch(VqLibraryCreatePanel *old)
    {
        // The replacement happens later in the event loop, so a changed pointer is the sign that
        // it is done. Null after two seconds without one; callers assert on the result.
        if (!QTest::qWaitFor([&] { return panel() && panel() != old; }, 2000))
            return nullptr;
        return panel();
    }

    // GoogleTest builds a new fixture for each test, so every test starts with its own folder and
    // an empty list of confirmations.
    QString folder = testenv::makeTempFolder(QStringLiteral("dialog"));
    QList<Confirmed> confirmed;
};

TEST_F(CreationDialog, EachModeShowsItsRows)
{
    struct ModeRows
    {
        StateCreateMode mode;
        bool currency, fakeCount, copyOptions;
    };
    const ModeRows modes[] = {
        {StateCreateMode::create, true, false, false},
        {StateCreateMode::fake, true, true, false},
        {StateCreateMode::migrate, false, false, false},
        {StateCreateMode::duplicate, false, false, true},
    };
    for (const ModeRows &m : modes) {
        SCOPED_TRACE(int(m.mode));
        // No reset between the modes: each request replaces the panel of the one before. After the
        // loop the duplicate form is the open one, and the switch checks below rely on that, so
        // this mode must stay last in the table.
        request(m.mode);
        VqLibraryCreateView *view = form();
        ASSERT_TRUE(view);
        EXPECT_TRUE(view->storageTypeChoice()->isVisible());
        EXPECT_EQ(view->currencyChoice()->isVisible(), m.currency);
        EXPECT_EQ(view->newTaxRateField()->isVisible(), m.currency);
        EXPECT_EQ(view->fakeCountField()->isVisible(), m.fakeCount);
        EXPECT_EQ(view->stripHistorySwitch()->isVisible(), m.copyOptions);
        EXPECT_EQ(view->openAfterToggle()->isVisible(), m.copyOptions);
        EXPECT_EQ(view->repairModeSwitch()->isVisible(), m.copyOptions);
        EXPECT_FALSE(view->stripOriginalToggle()->isVisible());
        EXPECT_TRUE(view->encryptionSwitch()->isVisible());
        EXPECT_FALSE(view->passwordField()->isVisible());
        EXPECT_FALSE(view->encryptionWarning()->isVisible());
    }
    // Only the copy's options depend on another switch.
    VqLibraryCreateView *view = form();
    clickSwitch(view->stripHistorySwitch());
    // Stripping the history and repairing exclude each other in the form: switching the first on
    // shows the option for the original and hides the repair switch, and switching it off reverses
    // both.
    EXPECT_TRUE(dialog().currentState()->stripHistory());
    EXPECT_TRUE(view->stripOriginalToggle()->isVisible());
    EXPECT_FALSE(view->repairModeSwitch()->isVisible());
    clickSwitch(view->stripHistorySwitch());
    EXPECT_FALSE(view->stripOriginalToggle()->isVisible());
    EXPECT_TRUE(view->repairModeSwitch()->isVisible());
    EXPECT_FALSE(dialog().currentState()->stripOriginal());
}

TEST_F(CreationDialog, AnEncryptedLibraryIsCreatedOnceThePasswordsAgree)
{
    auto opener = std::make_shared<RecordingOpener>();
    // The override has to be in place before the confirmation, because that is when the opener is
    // called.
    testsupport::ServiceOverride<LibraryOpener> installed(libraryOpener(), opener);
    // This goes through the application's own entry point and not through request(), so the
    // outcome shows up in the opener and in the library on disk; `confirmed` stays unused here.
    vqLibraryCreateNewDocument(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel()));
    EXPECT_EQ(panel()->nameFieldStringValue(), QStringLiteral("Folvara Library.folvara-space"));
    typeFolder(folder);
    typeName(QStringLiteral("Books"));

    VqLibraryCreateView *view = form();
    clickSwitch(view->encryptionSwitch());
    ASSERT_TRUE(view->passwordField()->isVisible());
    EXPECT_TRUE(view->encryptionWarning()->isVisible());
    EXPECT_TRUE(view->passwordField()->hasFocus());
    // The empty password already has a caption, that of the lowest level.
    EXPECT_EQ(view->strengthMeter()->captionText(), QStringLiteral("Weak"));

    // An empty password is refused like a differing one.
    click(panel()->confirmButton());
    EXPECT_EQ(panel()->errorText(), QStringLiteral("The passwords do not match."));

    QTest::keyClicks(view->passwordField(), QStringLiteral("abcDE1"));
    EXPECT_EQ(view->strengthMeter()->captionText(), QStringLiteral("Strong"));
    QTest::keyClicks(view->passwordConfirmField(), QStringLiteral("abcDE2"));
    // The mismatch takes over the caption only. The strength stays at 0.8, the value for "abcDE1",
    // and the colour is borrowed from the weak level although the password itself is strong.
    EXPECT_EQ(view->strengthMeter()->captionText(), QStringLiteral("The passwords do not match."));
    // The error is red; the bar still shows the strength.
    EXPECT_EQ(view->strengthMeter()->captionColor(),
              PasswordStrengthMeter::levelColor(PasswordStrengthLevel::weak));
    EXPECT_DOUBLE_EQ(view->strengthMeter()->strength(), 0.8);
    click(panel()->confirmButton());
    ASSERT_TRUE(panel());
    EXPECT_TRUE(panel()->isVisible());
    EXPECT_EQ(panel()->errorText(), QStringLiteral("The passwords do not match."));
    // The refusal must come before anything is written, so the target folder is still empty.
    EXPECT_TRUE(QDir(folder).isEmpty());

    // Only the last character differs: "abcDE2" loses its 2 and gains a 1, which makes the two
    // fields equal.
    QTest::keyClick(view->passwordConfirmField(), Qt::Key_Backspace);
    QTest::keyClicks(view->passwordConfirmField(), QStringLiteral("1"));
    EXPECT_EQ(view->strengthMeter()->captionText(), QStringLiteral("Strong"));
    click(panel()->confirmButton());
    EXPECT_FALSE(panel());

    const QString library = folder + QStringLiteral("/Books.folvara-space");
    ASSERT_EQ(opener->opened, QList<QUrl> {QUrl::fromLocalFile(library)});
    // Read back from the new library on disk, so this proves that the choice was written and not
    // merely kept in the state.
    const std::optional<SyncInfoFile> info = readInfoFile(QUrl::fromLocalFile(library));
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->encryption);
}

// Rows shown later (the password fields, with two tax rates above them) make the panel taller
// instead of hiding behind a scroll bar, on a screen that has room.
TEST_F(CreationDialog, ThePasswordRowsGrowThePanelInsteadOfScrolling)
{
    request(StateCreateMode::create);
    // Set directly on the state, since only the height of the two extra rows matters here.
    dialog().currentState()->setTaxRates(
        {{QStringLiteral("7"), {7}}, {QStringLiteral("19"), {19}}});
    const auto *scroll = panel()->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    clickSwitch(form()->encryptionSwitch());
    // Makes sure the click reached the switch; otherwise the wait below would measure a form
    // without password rows.
    ASSERT_TRUE(dialog().currentState()->useEncryption());
    // The panel may grow over several event loop passes, so the heights are polled. The viewport
    // must hold the form's full size hint, and the scroll bar must be gone as well.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return scroll->viewport()->height() >= scroll->widget()->sizeHint().height()
                && !scroll->verticalScrollBar()->isVisible();
        },
        2000))
        << scroll->viewport()->height() << " < " << scroll->widget()->sizeHint().height();
}

// A form shorter than the scrolling area's least height (a migration asks only for storage and
// encryption) leaves no empty band between it and the buttons.
TEST_F(CreationDialog, AShortFormLeavesNoEmptyBandAboveTheButtons)
{
    request(StateCreateMode::migrate);
    const auto *scroll = panel()->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    const int form = scroll->widget()->sizeHint().height();
    // Guards the premise: with a taller form the check below could pass without showing anything
    // about the empty band.
    ASSERT_LT(form, 200) << "the fixture's form must be short";
    // Four pixels of slack: a form of 150 may sit in a scroll area of at most 154.
    EXPECT_TRUE(QTest::qWaitFor([&] { return scroll->height() <= form + 4; }, 2000))
        << scroll->height() << " for a form of " << form;
}

TEST_F(CreationDialog, RefusedLocationsSayWhyAndWriteNothing)
{
    request(StateCreateMode::create);
    typeFolder(folder);
    typeName(QString());
    click(panel()->confirmButton());
    EXPECT_EQ(panel()->errorText(), QStringLiteral("Enter a name for the library."));

    // The folder typed above is valid, so the slash in the name is the only reason left to refuse.
    typeName(QStringLiteral("a/b"));
    click(panel()->confirmButton());
    EXPECT_TRUE(panel()->errorText().contains(QStringLiteral("cannot be used as a name")));

    // Root writes anywhere but not into a read-only file system.
    QString unwritable = QStringLiteral("/proc");
    if (geteuid() != 0) {
        unwritable = testenv::makeTempFolder(QStringLiteral("locked"));
        // Read and execute without write: the folder can be entered and listed, but nothing can be
        // created in it. Root ignores these bits, hence the other path above.
        QFile::setPermissions(unwritable, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    typeFolder(unwritable);
    typeName(QStringLiteral("Books"));
    click(panel()->confirmButton());
    EXPECT_EQ(
        panel()->errorText(),
        QStringLiteral("The folder “%1” is not writable. Choose another folder.").arg(unwritable));
    // The name is still "Books" from before, so this refusal concerns the folder alone.
    typeFolder(folder + QStringLiteral("/missing"));
    click(panel()->confirmButton());
    EXPECT_TRUE(panel()->errorText().contains(QStringLiteral("does not exist")));

    // Typing takes the refusal away; the typed values stay.
    QTest::keyClicks(panel()->nameField(), QStringLiteral("2"));
    EXPECT_TRUE(panel()->errorText().isEmpty());
    EXPECT_EQ(panel()->nameFieldStringValue(), QStringLiteral("Books2"));
    EXPECT_TRUE(confirmed.isEmpty());
    // The missing folder would have been a child of this one, so the check also shows that the
    // dialog did not create it.
    EXPECT_TRUE(QDir(folder).isEmpty());
}

TEST_F(CreationDialog, TypingANameKeepsThePackageExtension)
{
    struct Case
    {
        bool isPackage;
        QString selected, typedName;
    };
    const Case cases[] = {
        {true, QStringLiteral("Folvara Library"), QStringLiteral("Receipts.folvara-space")},
        {false, QStringLiteral("Folvara Library Folder"), QStringLiteral("Receipts")},
    };
    for (const Case &c : cases) {
        request(StateCreateMode::create, c.isPackage);
        QLineEdit *field = panel()->nameField();
        // For a package the selection stops before the extension, so typing replaces "Folvara
        // Library" and leaves ".folvara-space" standing. A plain folder has no extension and its
        // whole name is selected.
        EXPECT_EQ(field->selectedText(), c.selected) << c.isPackage;
        // What a user types goes over the selection.
        QTest::keyClicks(field, QStringLiteral("Receipts"));
        EXPECT_EQ(panel()->nameFieldStringValue(), c.typedName) << c.isPackage;
        // Closes this case's panel so that the next one starts from a fresh dialog with its own
        // default name.
        VqLibraryCreateDialog::shared().reset();
        QApplication::processEvents();
    }
}

TEST_F(CreationDialog, SwitchingTheStorageTypeKeepsPlaceFolderAndName)
{
    request(StateCreateMode::duplicate, true, QStringLiteral("Copy of Books"));
    VqLibraryCreatePanel *first = panel();
    EXPECT_EQ(first->nameFieldStringValue(), QStringLiteral("Copy of Books.folvara-space"));
    QApplication::processEvents();
    EXPECT_EQ(panel(), first); // showing the state does not count as a switch
    typeFolder(folder);
    first->setGeometry(QRect(40, 50, 520, 640));
    // Read back after setting, because the window may not take exactly the requested size; what
    // counts is that the next panel has the same geometry.
    const QRect frame = first->geometry();

    VqLibraryCreateView *view = form();
    view->storageTypeChoice()->setFocus();
    QTest::keyClick(view->storageTypeChoice(), Qt::Key_Down); // package → plain folder
    VqLibraryCreatePanel *second = panelAfterSwitch(first);
    ASSERT_TRUE(second);
    EXPECT_FALSE(dialog().currentState()->isPackage());
    // The extension follows the storage type: dropped for a plain folder, added again when the
    // choice returns to a package, while the name before it stays.
    EXPECT_EQ(second->nameFieldStringValue(), QStringLiteral("Copy of Books"));
    EXPECT_EQ(second->directory(), folder);
    EXPECT_EQ(second->geometry(), frame);

    // The earlier view belongs to the replaced panel, so the form is fetched anew.
    form()->storageTypeChoice()->setFocus();
    QTest::keyClick(form()->storageTypeChoice(), Qt::Key_Up);
    VqLibraryCreatePanel *third = panelAfterSwitch(second);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->nameFieldStringValue(), QStringLiteral("Copy of Books.folvara-space"));

    click(third->confirmButton());
    // The callback given with the first panel is still the one called after two replacements, and
    // it is called once.
    ASSERT_EQ(confirmed.size(), 1);
    EXPECT_EQ(confirmed.first().url,
              QUrl::fromLocalFile(folder + QStringLiteral("/Copy of Books.folvara-space")));
    EXPECT_TRUE(confirmed.first().state->isPackage());
}

TEST_F(CreationDialog, ANewRequestClosesTheOpenPanelWhoseCallerIsNeverCalled)
{
    bool firstCalled = false;
    dialog().show(StateCreateMode::create, true, std::nullopt, std::nullopt, std::nullopt,
                  [&](const QUrl &, std::shared_ptr<StateCreate>) { firstCalled = true; });
    // A QPointer turns null when its object is deleted, so the check below holds whether the old
    // panel is already gone or merely hidden.
    QPointer<VqLibraryCreatePanel> old = panel();
    request(StateCreateMode::fake, false);
    QApplication::processEvents();
    EXPECT_TRUE(!old || !old->isVisible());
    typeFolder(folder);
    // The name is left untouched, so the default for a plain folder is what gets confirmed.
    click(panel()->confirmButton());
    EXPECT_FALSE(firstCalled);
    ASSERT_EQ(confirmed.size(), 1);
    EXPECT_EQ(confirmed.first().state->mode(), StateCreateMode::fake);
    EXPECT_EQ(confirmed.first().url.fileName(), QStringLiteral("Folvara Library Folder"));
}

TEST_F(CreationDialog, ConfirmingAnOccupiedLocationTrashesWhatWasThere)
{
    const QString occupied = folder + QStringLiteral("/Old.folvara-space");
    // The folder inside lets the test recognise the old content in the trash and not just an entry
    // of the same name.
    QDir().mkpath(occupied + QStringLiteral("/inside"));
    request(StateCreateMode::create);
    typeFolder(folder);
    typeName(QStringLiteral("Old"));
    click(panel()->confirmButton());
    ASSERT_EQ(confirmed.size(), 1);
    // Nothing creates the new library here, so the place must be empty once the old one has been
    // moved.
    EXPECT_FALSE(QFileInfo::exists(occupied));
    EXPECT_TRUE(
        QFileInfo::exists(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                          + QStringLiteral("/Trash/files/Old.folvara-space/inside")));
}

TEST_F(CreationDialog, TaxRatesAreTypedAddedInOrderAndRemoved)
{
    request(StateCreateMode::create);
    VqLibraryCreateView *view = form();
    // Removes any rates the form starts with, so that the chip texts below hold typed rates only.
    dialog().currentState()->setTaxRates({});
    QLineEdit *input = view->newTaxRateField();
    const auto type = [&](const QString &text) {
        // Refused text stays in the field, so it has to be cleared before the next entry.
        input->clear();
        QTest::keyClicks(input, text);
        QTest::keyClick(input, Qt::Key_Return);
    };
    // A decimal comma is accepted and shown as a point.
    type(QStringLiteral("19,5"));
    EXPECT_TRUE(input->text().isEmpty());
    // Return adds the rate; it does not confirm the panel.
    ASSERT_TRUE(panel());
    EXPECT_TRUE(confirmed.isEmpty());
    type(QStringLiteral("7"));
    type(QStringLiteral("100"));
    // Sorted by value and not by order of entry or as text: typed as 19.5, 7, 100, shown as 7,
    // 19.5, 100, where a text sort would put 100 first. 100 itself is still allowed, while 0 and
    // 100.5 are refused below.
    EXPECT_EQ(view->taxRateChipTexts(),
              (QStringList {QStringLiteral("7\u2009%"), QStringLiteral("19.5\u2009%"),
                            QStringLiteral("100\u2009%")}));
    for (const QString &refused : {QStringLiteral("0"), QStringLiteral("100.5"),
                                   QStringLiteral("-3"), QStringLiteral("seven")}) {
        type(refused);
        EXPECT_EQ(input->text(), refused);
    }
    type(QStringLiteral("7%")); // the same rate replaces its entry
    EXPECT_EQ(view->taxRateChipTexts().size(), 3);
    input->clear();
    QTest::keyClicks(input, QStringLiteral("5"));
    click(view->addTaxRateButton());
    EXPECT_EQ(view->taxRateChipTexts().first(), QStringLiteral("5\u2009%"));

    // The button is looked up by the rate's key, which uses the point even though the rate was
    // typed with a comma.
    QToolButton *remove = view->removeTaxRateButton(QStringLiteral("19.5"));
    ASSERT_TRUE(remove);
    click(remove);
    EXPECT_EQ(dialog().currentState()->taxRates().count(QStringLiteral("19.5")), 0u);
    EXPECT_EQ(view->taxRateChipTexts(),
              (QStringList {QStringLiteral("5\u2009%"), QStringLiteral("7\u2009%"),
                            QStringLiteral("100\u2009%")}));
}

TEST_F(CreationDialog, CancelLogsTheChoicesAndCallsNobody)
{
    request(StateCreateMode::create);
    dialog().currentState()->setTaxRates({{QStringLiteral("7"), {7}}});
    // Capturing starts before the click because the choices are logged during the cancellation.
    LogCapture log;
    click(panel()->cancelButton());
    EXPECT_FALSE(panel());
    EXPECT_TRUE(confirmed.isEmpty());
    const QStringList info = log.messages(VqLogLevel_info);
    EXPECT_TRUE(info.contains(QStringLiteral("#create Currency USD")));
    // Each entry is printed as its key followed by its rate, here both 7.
    EXPECT_TRUE(info.contains(QStringLiteral("#create Tax rates [7: 7]")));
    EXPECT_TRUE(info.contains(QStringLiteral("#create isPackage true")));
}

TEST_F(CreationDialog, OpensInDocumentsOrDownloadsWhereTheyExistElseInTheHomeFolder)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    const QString home = QDir::cleanPath(QDir::homePath());
    // Both folders must be missing at first, or the fallback to the home folder would not be
    // reached.
    QDir(documents).removeRecursively();
    QDir(downloads).removeRecursively();
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug);
        platform::UserDefaults::standard().set(QStringLiteral("Debug"), debug);
        request(StateCreateMode::create);
        // In the second round Documents exists from the first, yet the home folder is expected:
        // with Debug set, only Downloads is considered.
        EXPECT_EQ(panel()->directory(), home);
        QDir().mkpath(debug ? downloads : documents);
        // Asked again because the folder is chosen when a panel opens; the one already open would
        // not notice the new directory.
        request(StateCreateMode::create);
        EXPECT_EQ(panel()->directory(), QDir::cleanPath(debug ? downloads : documents));
    }
    // The defaults are shared across the process, so a flag left behind would change where the
    // panels of later tests open.
    platform::UserDefaults::standard().removeObject(QStringLiteral("Debug"));
    QDir(documents).removeRecursively();
    QDir(downloads).removeRecursively();
}

} // namespace
