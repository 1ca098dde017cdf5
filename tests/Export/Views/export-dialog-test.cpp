/*
 * Drives the export dialog and its column editor with real clicks and key presses, then compares
 * the widgets with the stored settings. The dialog tests open a sheet on a fresh library; a click
 * has to reach the library's local settings, and closing the sheet reports whether export was
 * chosen. The column editor is tested alone in a plain window, where each edit should hand over
 * the complete column list once. That window must be active first, since leaving a field by focus
 * is part of the test.
 */
#include "Export/Views/columns-config-view.h"
#include "Export/Views/columns-list-model.h"
#include "Export/Views/export-dialog-controller.h"
#include "Export/Views/export-dialog-view.h"
#include "Export/column-config.h"
#include "Export/columns-config-view-model.h"
#include "Export/export-settings-model.h"
#include "Export/export-test-support.h"
#include "support/decimal-literal.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace exporttest;
using testsupport::dec;

namespace {

// The export sheet of a fresh library, shown, with what it reported.
struct OpenSheet
{
    // Shows the sheet and lets pending events run once, so clicks meet a finished layout. The
    // callback holds this object's address, so a sheet must not be moved after it is built.
    OpenSheet()
    {
        controller = std::make_unique<ExportDialogController>(fixture.library);
        controller->show(nullptr, [this](bool exportChosen) { completions.append(exportChosen); });
        QTest::qWait(0);
    }
    ExportDialogView &view() const { return *controller->view(); }
    // The settings key is also the name of the check box. The result is dereferenced at once, so
    // the key must be one the view knows.
    QCheckBox &box(const char *key) const { return *view().checkBox(QString::fromLatin1(key)); }
    void click(QAbstractButton &button) const
    {
        // Clicks near the left edge, where the box or radio mark sits. The middle of a wide button
        // can lie beyond its label, where Qt ignores the click.
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(8, button.height() / 2));
    }

    // Declared before the controller, so the library is there when the controller is built and
    // outlives it.
    ExportLibrary fixture;
    std::unique_ptr<ExportDialogController> controller;
    // One entry per closing: true for export, false for cancel. Empty means the sheet has not
    // finished.
    QList<bool> completions;
};

const char *const outputs[]
    = {"lExportPDF", "lExportOriginal", "lExportXLS", "lExportCSV", "lExportJSON", "lExportDATEV"};

} // namespace

TEST(ExportDialog, ExportNeedsAnOutputAndReturnDoesNothingWithout)
{
    OpenSheet sheet;
    ASSERT_TRUE(sheet.fixture.library);
    // These writes go straight to the settings, past the dialog; the setFlag call after the loop
    // makes the view catch up.
    for (const char *key : outputs)
        sheet.fixture.local()->setValue(QString::fromLatin1(key), false);
    sheet.controller->settings()->setFlag(u"lExportCSV", false); // redraws
    EXPECT_FALSE(sheet.view().exportButton()->isEnabled());
    QTest::keyClick(sheet.controller->window(), Qt::Key_Return);
    EXPECT_TRUE(sheet.completions.isEmpty());
    EXPECT_TRUE(sheet.controller->window()->isVisible());

    // Each output is switched on and off again, so every round starts with none chosen and shows
    // that this one alone enables the button.
    for (const char *key : outputs) {
        SCOPED_TRACE(key);
        sheet.click(sheet.box(key));
        EXPECT_TRUE(sheet.fixture.local()->value(QString::fromLatin1(key)).toBool());
        EXPECT_TRUE(sheet.view().exportButton()->isEnabled());
        sheet.click(sheet.box(key));
        EXPECT_FALSE(sheet.view().exportButton()->isEnabled());
    }
    sheet.click(sheet.box("lExportJSON"));
    // The same key that did nothing before now completes the export, since one output is chosen.
    QTest::keyClick(sheet.controller->window(), Qt::Key_Return);
    EXPECT_EQ(sheet.completions, QList<bool> {true});
    EXPECT_FALSE(sheet.controller->window()->isVisible());
}

TEST(ExportDialog, SubOptionsFollowTheirOutputAndKeepTheirValues)
{
    OpenSheet sheet;
    ASSERT_TRUE(sheet.fixture.library);
    const auto local = sheet.fixture.local();
    // Fixes the starting state, because the clicks below toggle: the first click on either output
    // has to switch it off.
    sheet.fixture.chooseOnly({"pdf", "xlsx"});
    // With ZIP on, the folder option would be disabled from the start and the last step would show
    // nothing.
    local->setLExportZIP(false);
    sheet.controller->settings()->setFlag(u"lExportPDFFormatted", true);
    sheet.click(*sheet.view().combinedPdfButton());
    EXPECT_EQ(local->lExportPDFMode(), 1);
    for (const char *key : {"lExportPDFFormatted", "lExportCreatePlaceholderPDF"})
        EXPECT_TRUE(sheet.box(key).isEnabled()) << key;

    sheet.click(sheet.box("lExportPDF"));
    for (const char *key : {"lExportPDFFormatted", "lExportCreatePlaceholderPDF"})
        EXPECT_FALSE(sheet.box(key).isEnabled()) << key;
    EXPECT_FALSE(sheet.view().singlePdfButton()->isEnabled());
    EXPECT_FALSE(sheet.view().combinedPdfButton()->isEnabled());
    // Disabling must not clear anything: the flag, its check mark and the combined mode all
    // survive while the PDF output is off.
    EXPECT_TRUE(local->lExportPDFFormatted());
    EXPECT_TRUE(sheet.box("lExportPDFFormatted").isChecked());
    EXPECT_EQ(local->lExportPDFMode(), 1);

    // "Show +/- signs" belongs to the Excel file.
    EXPECT_TRUE(sheet.box("lExportSign").isEnabled());
    sheet.click(sheet.box("lExportXLS"));
    EXPECT_FALSE(sheet.box("lExportSign").isEnabled());
    EXPECT_FALSE(sheet.box("lExportXLSGrouped").isEnabled());

    // A ZIP archive always works in a folder of its own.
    EXPECT_TRUE(sheet.box("lExportCreateFolder").isEnabled());
    sheet.click(sheet.box("lExportZIP"));
    EXPECT_TRUE(local->lExportZIP());
    EXPECT_FALSE(sheet.box("lExportCreateFolder").isEnabled());
}

TEST(ExportDialog, EscapeCancelsAndKeepsTheChangesResetStoresTheDefaults)
{
    OpenSheet sheet;
    ASSERT_TRUE(sheet.fixture.library);
    const auto local = sheet.fixture.local();
    // Remembered rather than assumed, so the test does not depend on the default of this output.
    const bool before = local->lExportDATEV();
    sheet.click(sheet.box("lExportDATEV"));
    // A customised list: the first column retitled.
    sheet.controller->columns()->updateTitle("id", "Number");
    // The new title is already stored before the sheet is closed.
    EXPECT_EQ(ColumnConfig::fromDictionary(local->vqExportColumns().toList().first())->title,
              "Number");

    sheet.click(*sheet.view().resetButton());
    const QVariantList stored = local->vqExportColumns().toList();
    EXPECT_EQ(stored, columnDictionaries(defaultColumnsOfLibrary(*sheet.fixture.library)));

    QTest::keyClick(sheet.controller->window(), Qt::Key_Escape);
    EXPECT_EQ(sheet.completions, QList<bool> {false});
    // The click still holds after both steps: the reset put back the columns but not this output,
    // and Escape did not undo it.
    EXPECT_EQ(local->lExportDATEV(), !before);
}

TEST(ExportDialog, TheColumnEditorSendsOneNoticePerEditAndNoneForAnUnchangedField)
{
    ColumnsConfigViewModel columns({});
    // Set before onChange is connected, so filling the model does not count as a notice.
    columns.setColumns(defaultColumns("EUR", {dec("19")}));
    QList<QVariantList> notices;
    columns.onChange = [&](const QVariantList &list) { notices.append(list); };
    QWidget window;
    auto *editor = new ColumnsConfigView(&columns, &window);
    // A second widget to take the focus away from a title field. At y 320 it lies below the
    // editor, which is 300 high.
    auto *elsewhere = new QLineEdit(&window);
    elsewhere->move(0, 320);
    editor->resize(292, 300);
    window.resize(300, 360);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QListView *list = editor->listView();
    ColumnsListModel *model = editor->listModel();

    // Space on a row flips its check box: "date" becomes hidden.
    list->setFocus();
    list->setCurrentIndex(model->index(2));
    QTest::keyClick(list->viewport(), Qt::Key_Space);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(ColumnConfig::fromDictionary(notices.last().at(2))->hidden);

    // Return passes the title on, even unchanged; leaving an unchanged field passes nothing.
    const auto editTitle = [&](int row, const QString &typed, int key) {
        list->setCurrentIndex(model->index(row));
        list->edit(model->index(row));
        auto *field = list->findChild<QLineEdit *>();
        ASSERT_TRUE(field);
        if (!typed.isNull()) {
            // Selects the old title so that typing replaces it instead of adding to it.
            field->selectAll();
            QTest::keyClicks(field, typed);
        }
        if (key)
            QTest::keyClick(field, Qt::Key(key));
        else
            elsewhere->setFocus();
        // Lets the closed field be deleted, so the next call does not find the old one.
        QTest::qWait(0);
    };
    editTitle(1, "Ref", Qt::Key_Return);
    ASSERT_EQ(notices.size(), 2);
    EXPECT_EQ(ColumnConfig::fromDictionary(notices.last().at(1))->title, "Ref");
    editTitle(1, QString(), Qt::Key_Return);
    EXPECT_EQ(notices.size(), 3);
    editTitle(1, QString(), 0);
    EXPECT_EQ(notices.size(), 3);
    editTitle(1, "Reference No.", 0);
    ASSERT_EQ(notices.size(), 4);
    EXPECT_EQ(columns.columns().at(1).title, "Reference No.");

    // Dragging the third row to the top hands the new order over once.
    std::unique_ptr<QMimeData> dragged(model->mimeData({model->index(2)}));
    EXPECT_TRUE(model->dropMimeData(dragged.get(), Qt::MoveAction, 0, 0, {}));
    // Taking the row out and putting it back in must arrive as a single notice, the fifth.
    ASSERT_EQ(notices.size(), 5);
    EXPECT_EQ(ColumnConfig::fromDictionary(notices.last().first())->id, "date");
    EXPECT_EQ(model->data(model->index(0), Qt::UserRole).toString(), "date");
    // The row has moved; a drop that copied it would leave one row more.
    EXPECT_EQ(model->rowCount(), 20);
}
