#include "App/Views/widget-alert-presenter.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

void fill(QMessageBox &alert, const QString &message, const std::optional<QString> &information)
{
    alert.setWindowTitle(QCoreApplication::applicationName());
    alert.setText(message);
    if (information)
        alert.setInformativeText(*information);
    alert.setWindowModality(Qt::ApplicationModal);
}

} // namespace

void WidgetAlertPresenter::showAlert(const QString &message,
                                     const std::optional<QString> &information)
{
    QMessageBox alert(QMessageBox::Warning, QString(), QString());
    fill(alert, message, information);
    alert.addButton(QMessageBox::Ok);
    alert.exec();
}

bool WidgetAlertPresenter::confirm(const QString &message,
                                   const std::optional<QString> &information,
                                   const QString &defaultButton,
                                   const std::optional<QString> &cancelButton)
{
    QMessageBox alert(QMessageBox::Question, QString(), QString());
    fill(alert, message, information);
    QPushButton *accept = alert.addButton(defaultButton, QMessageBox::AcceptRole);
    if (cancelButton)
        alert.addButton(*cancelButton, QMessageBox::RejectRole);
    alert.setDefaultButton(accept);
    alert.exec();
    return alert.clickedButton() == accept;
}
