/*
 * Tests the tracked folders pane and its table cell against an opened library. SourceSchema
 * records live in the library's main context; the pane lists those that belong to this device and
 * are not deleted, and adding, removing or ticking in the pane changes the records and saves them
 * at once. Added and removed folders also have to reach the folder observer, so one action is
 * checked in the pane, in the context and in the observer. The tests call the pane's methods
 * directly and need no file panel.
 */
#include "Database/Schema/source-schema.h"
#include "Import/ObservedFolders/directory-observer.h"
#include "Import/ObservedFolders/qk-sources.h"
#include "Library/library-test-support.h"
#include "Platform/Store/managed-object-context.h"
#include "Settings/Library/Views/qk-settings-tracked-folders.h"
#include "Settings/Library/Views/qk-source-table-cell-view.h"
#include "Settings/UserDefaults/device-id.h"
#include "support/log-capture.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

class TrackedFoldersPane : public ::testing::Test
{
protected:
    TrackedFoldersPane() { library = shell.openReady(libtest::makeLibraryFolder()); }

    // Inserts a record without going through the pane, which lets a test choose any device id and
    // even a path that does not exist. It does not save, so several records can share one save by
    // the caller.
    std::shared_ptr<SourceSchema> source(const QString &title, const QString &did,
                                         const QString &folder)
    {
        auto record = vqInsertRecord<SourceSchema>(*library->mainContext(), {}, title);
        record->setDid(did);
        record->setFolderPath(folder);
        return record;
    }
    // A record without a title adds an empty text, so there is one item for each source, in the
    // pane's order.
    QStringList listedTitles(const QKSettingsTrackedFolders &pane)
    {
        QStringList titles;
        for (const auto &record : pane.sources())
            titles.append(record->title().value_or(QString()));
        return titles;
    }

    libtest::Shell shell;
    std::shared_ptr<QKFolvaraLibrary> library;
};

} // namespace

// The two records that must not show each differ from "Scans" in one respect besides the title:
// the device id or the deletion mark. All three point to the same existing folder, so the folder
// cannot be the reason that one is absent.
TEST_F(TrackedFoldersPane, ListsOnlyLiveFoldersOfThisDevice)
{
    // A constructor cannot use ASSERT, so whether the fixture opened its library is checked here,
    // before the pointer is used.
    ASSERT_TRUE(library);
    const QString folder = testenv::makeTempFolder();
    source("Scans", vqDeviceId(), folder);
    source("Other machine", QStringLiteral("another-device"), folder);
    source("Removed", vqDeviceId(), folder)->setVqIsDeleted(true);
    library->mainContext()->save();

    QKSettingsTrackedFolders pane(library);
    pane.view();
    EXPECT_EQ(listedTitles(pane), QStringList {"Scans"});
    EXPECT_EQ(pane.tableView()->count(), 1);
}

TEST_F(TrackedFoldersPane, AddingAndRemovingSaveAndReachTheObserver)
{
    ASSERT_TRUE(library);
    const QString kept = testenv::makeTempFolder(QStringLiteral("kept"));
    const QString removed = testenv::makeTempFolder(QStringLiteral("gone"));
    QKSettingsTrackedFolders pane(library);
    pane.view();

    pane.addChosenFolder(QUrl::fromLocalFile(kept));
    pane.addChosenFolder(std::nullopt); // a cancelled panel adds nothing
    pane.addChosenFolder(QUrl::fromLocalFile(removed));
    ASSERT_EQ(pane.sources().size(), 2u);
    // The test never saves by itself, so a context without changes shows that the pane did.
    EXPECT_FALSE(library->mainContext()->hasChanges());
    const auto *observer = library->sourcesModule()->folderObserver();
    ASSERT_TRUE(observer);
    EXPECT_EQ(observer->observedDirectories().size(), 2);

    // Remove the second folder: the record stays, marked deleted and saved, and is no longer
    // listed or watched. The folder itself stays on disk.
    const auto record
        = pane.sources()[0]->folderPath() == removed ? pane.sources()[0] : pane.sources()[1];
    // Picks the row by its record, since the order of the two folders is not assumed. This relies
    // on table row n showing sources()[n]. The removal that follows works on the selection.
    for (int row = 0; row < pane.tableView()->count(); ++row)
        pane.tableView()->item(row)->setSelected(pane.sources()[size_t(row)] == record);
    pane.doRemoveSource();
    // The shared pointer taken above keeps the record readable after the pane has dropped it from
    // its list.
    EXPECT_TRUE(record->vqIsDeleted());
    EXPECT_FALSE(library->mainContext()->hasChanges());
    ASSERT_EQ(pane.sources().size(), 1u);
    EXPECT_EQ(pane.sources()[0]->folderPath(), kept);
    EXPECT_EQ(library->sourcesModule()->folderObserver()->observedDirectories(),
              QStringList {kept});
    EXPECT_TRUE(QFile::exists(removed));
}

// Deleting after import can be chosen only for a folder without visible files: ".hidden" does not
// count against it, "a.pdf" does. The choice goes into the record and is saved at once.
TEST_F(TrackedFoldersPane, DeleteAfterImportOnlyWhereAllowed)
{
    ASSERT_TRUE(library);
    const QString empty = testenv::makeTempFolder(QStringLiteral("empty"));
    // Opening for writing creates the file, and the temporary QFile closes it at the end of the
    // statement, which leaves an empty file behind.
    QFile(empty + QStringLiteral("/.hidden")).open(QIODevice::WriteOnly);
    const QString full = testenv::makeTempFolder(QStringLiteral("full"));
    QFile(full + QStringLiteral("/a.pdf")).open(QIODevice::WriteOnly);
    source("A empty", vqDeviceId(), empty);
    source("B full", vqDeviceId(), full);
    library->mainContext()->save();

    QKSettingsTrackedFolders pane(library);
    pane.view();
    ASSERT_EQ(pane.tableView()->count(), 2);
    // Row 0 has to be "A empty" and row 1 "B full". The cast gives null if the row holds another
    // kind of widget, which the ASSERT below catches before either cell is used.
    auto *emptyCell = qobject_cast<QKSourceTableCellView *>(
        pane.tableView()->itemWidget(pane.tableView()->item(0)));
    auto *fullCell = qobject_cast<QKSourceTableCellView *>(
        pane.tableView()->itemWidget(pane.tableView()->item(1)));
    ASSERT_TRUE(emptyCell && fullCell);
    EXPECT_TRUE(emptyCell->deleteButton()->isEnabled());
    EXPECT_FALSE(fullCell->deleteButton()->isEnabled());
    // Qt emits toggled but not clicked for setChecked, so the cell has to react to the change of
    // state and not just to a mouse click.
    emptyCell->deleteButton()->setChecked(true);
    EXPECT_EQ(emptyCell->source()->deleteAfterImport(), true);
    EXPECT_FALSE(library->mainContext()->hasChanges());
}

// The cell is built straight from a record, without a pane, so the path need not exist on disk. At
// 320 pixels the text has to lose its middle and keep both ends, the root and the folder's own
// name.
TEST_F(TrackedFoldersPane, ALongPathIsShortenedInTheMiddleAndKeepsTheFolderName)
{
    ASSERT_TRUE(library);
    const QString deep = QStringLiteral("/srv/archive/scans/incoming/from-the-office-printer/"
                                        "second-floor/Receipts 2026");
    const auto record = source("Office scans", vqDeviceId(), deep);
    QKSourceTableCellView cell(record);
    cell.resize(320, 60);
    cell.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cell));
    const QString narrow = cell.shownSubTitle();
    // U+2026 is the ellipsis character; that its code looks like the year in the folder name is a
    // coincidence.
    EXPECT_TRUE(narrow.contains(QChar(0x2026))) << narrow.toStdString();
    EXPECT_TRUE(narrow.startsWith(QStringLiteral("/srv"))) << narrow.toStdString();
    EXPECT_TRUE(narrow.endsWith(QStringLiteral("2026"))) << narrow.toStdString();
    // The whole path is one hover away.
    const auto labels = cell.findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [&](const QLabel *label) { return label->toolTip() == deep; }));
    // Wide enough again: the whole path.
    cell.resize(1400, 60);
    // A resize reaches the layout through events, so these are handled before the text is read
    // again.
    QApplication::processEvents();
    EXPECT_EQ(cell.shownSubTitle(), deep);
}

// The help address is compared by path, query and fragment, which leaves its host open. Adding a
// folder from a pane that is in no window has to end with one warning; the capture starts before
// the call so that it catches it.
TEST_F(TrackedFoldersPane, HelpAndAddWithoutWindow)
{
    const QUrl help = QKSettingsTrackedFolders::helpUrl();
    EXPECT_EQ(help.path(), QStringLiteral("/help"));
    EXPECT_EQ(help.query(), QStringLiteral("ref=folvara-space"));
    EXPECT_EQ(help.fragment(), QStringLiteral("observe"));

    QKSettingsTrackedFolders pane(library);
    LogCapture log;
    pane.doAddSource();
    EXPECT_EQ(log.messages(VqLogLevel_warning),
              QStringList {"#source Cannot add source: no window available."});
}
