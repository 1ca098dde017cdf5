/*
 * Supplies the delegate's dialogs: a folder chosen in the open panel goes to the callback given at
 * construction, and an import from a link is confirmed by a question.
 */
#include "App/Views/qk-app-widgets.h"

#include "App/Views/qk-main-menu.h"
#include "Libs/Extensions/localization.h"

#include <QApplication>
#include <QFileDialog>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>

void QKAppWidgets::showOpenPanel()
{
    const QString folder = QFileDialog::getExistingDirectory(
        QApplication::activeWindow(), vqLocalized(QStringLiteral("open.panel.title")),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    // The path is empty when the user cancels.
    if (!folder.isEmpty() && m_openLibrary)
        m_openLibrary(QUrl::fromLocalFile(folder));
}

bool QKAppWidgets::confirmImportFromLink(const QString &libraryName, qint64 byteCount)
{
    QMessageBox alert(QMessageBox::Question, QCoreApplication::applicationName(),
                      vqLocalized(QStringLiteral("open.link.title")));
    // Both values go in by one call, so a "%2" inside a library name is not taken for a
    // placeholder.
    alert.setInformativeText(vqLocalized(QStringLiteral("open.link.message"))
                                 .arg(libraryName, QLocale().formattedDataSize(byteCount)));
    QPushButton *import
        = alert.addButton(vqLocalized(QStringLiteral("open.link.import")), QMessageBox::AcceptRole);
    QPushButton *cancel = alert.addButton(QMessageBox::Cancel);
    // A link from a web page is not to be accepted by an idle Return.
    alert.setDefaultButton(cancel);
    alert.exec();
    // Only a click on the import button gives true; Escape or closing the dialog counts as Cancel.
    return alert.clickedButton() == import;
}

void QKAppWidgets::hideMenuItems(const QStringList &commands)
{
    vqHideMenuItemsInEveryWindow(commands);
}
