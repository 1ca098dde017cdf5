/*
 * Shows the outcome of an update check in blocking message boxes whose texts are looked up by key.
 * Nothing is downloaded here: accepting an announcement hands the address of the download page to
 * vqOpenURLString().
 */
#include "App/Views/widget-update-announcer.h"

#include "Libs/Extensions/localization.h"
#include "Libs/Extensions/url-open.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

void WidgetUpdateAnnouncer::announceUpdate(const platform::UpdateItem &item)
{
    QMessageBox box(QMessageBox::Information, QCoreApplication::applicationName(),
                    vqLocalizedFormat(QStringLiteral("update.available"), {item.version}));
    box.setInformativeText(item.notes);
    QPushButton *open = box.addButton(vqLocalized(QStringLiteral("update.openDownloadPage")),
                                      QMessageBox::AcceptRole);
    box.addButton(vqLocalized(QStringLiteral("update.later")), QMessageBox::RejectRole);
    box.setDefaultButton(open);
    box.exec();
    // Later and Escape both end with another button than `open`, and the page stays closed.
    if (box.clickedButton() == open)
        vqOpenURLString(item.downloadPage.toString());
}

void WidgetUpdateAnnouncer::reportNoUpdate(const std::optional<QString> &error)
{
    // The presence of an error picks both the icon and the text, so an error with an empty text
    // still reads as a failed check.
    QMessageBox box(
        error ? QMessageBox::Warning : QMessageBox::Information,
        QCoreApplication::applicationName(),
        vqLocalized(error ? QStringLiteral("update.failed") : QStringLiteral("update.upToDate")));
    if (error)
        box.setInformativeText(*error);
    box.addButton(QMessageBox::Ok);
    box.exec();
}
