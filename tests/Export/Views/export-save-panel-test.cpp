/*
 * Drives the export's save panel through real widgets. The test installs the user interface, then
 * for each case opens the panel, puts a path in its name field and sends one key. The callback
 * stores the URL it gets in an optional, so a confirmed choice can be told from a callback that
 * never came. The installed user interface is shared state and is cleared at the end.
 */
#include "Export/Views/export-widgets-interface.h"
#include "Export/export-user-interface.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Polls the top-level widgets while events keep running, for up to five seconds. Returns null when
// no file dialog became visible, so the caller has to check the result.
QFileDialog *openPanel()
{
    QFileDialog *found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (auto *panel = qobject_cast<QFileDialog *>(widget); panel && panel->isVisible())
                    found = panel;
            }
            return found != nullptr;
        },
        5000);
    return found;
}

// The export's save panel as a user meets it: a name in the panel's own field confirmed with
// Return, or the panel closed with Escape.
TEST(ExportSavePanel, TheTypedNameReachesTheExportAndEscapeReachesNothing)
{
    installExportUserInterface();
    QTemporaryDir folder;
    struct Case
    {
        QStringList extensions;
        bool folders;
        Qt::Key key;
        std::optional<QString> chosen;
    };
    const Case cases[] = {
        {{QStringLiteral("zip")}, false, Qt::Key_Return, QStringLiteral("Taxes 2026.zip")},
        {{}, true, Qt::Key_Return, QStringLiteral("Taxes 2026")},
        {{}, true, Qt::Key_Escape, std::nullopt},
    };
    for (const Case &c : cases) {
        std::optional<QUrl> chosen;
        exportUserInterface().get()->showSavePanel(nullptr, c.extensions, c.folders,
                                                   QStringLiteral("Folvara Export"),
                                                   [&](const QUrl &url) { chosen = url; });
        // A QPointer turns null when the dialog is deleted, so the wait below accepts a destroyed
        // panel as well as a hidden one.
        const QPointer<QFileDialog> panel = openPanel();
        ASSERT_TRUE(panel);
        auto *name = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        // Set, not typed: typing a path opens the completer's list, which would take the Return.
        name->setText(folder.filePath(QStringLiteral("Taxes 2026")));
        QTest::keyClick(name, c.key);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !panel || !panel->isVisible(); }, 5000));
        // Lets events still pending after the panel closed run before the result is read.
        QApplication::processEvents();
        if (c.chosen)
            EXPECT_EQ(chosen, QUrl::fromLocalFile(folder.filePath(*c.chosen))) << int(c.key);
        else
            EXPECT_FALSE(chosen) << chosen->toString().toStdString();
    }
    exportUserInterface().set(nullptr);
}

} // namespace
