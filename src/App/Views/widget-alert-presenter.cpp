#include "App/Views/widget-alert-presenter.h"

#include <QCheckBox>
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
    bool suppressed = false;
    return ask(message, information, defaultButton, cancelButton, nullptr, suppressed);
}

bool WidgetAlertPresenter::confirmWithSuppression(const QString &message,
                                                  const std::optional<QString> &information,
                                                  const QString &defaultButton,
                                                  const std::optional<QString> &cancelButton,
                                                  const QString &suppressionTitle, bool &suppressed)
{
    return ask(message, information, defaultButton, cancelButton, &suppressionTitle, suppressed);
}

bool WidgetAlertPresenter::ask(const QString &message, const std::optional<QString> &information,
                               const QString &defaultButton,
                               const std::optional<QString> &cancelButton,
                               const QString *suppressionTitle, bool &suppressed)
{
    QMessageBox alert(QMessageBox::Question, QString(), QString());
    fill(alert, message, information);
    QPushButton *accept = alert.addButton(defaultButton, QMessageBox::AcceptRole);
    if (cancelButton)
        alert.addButton(*cancelButton, QMessageBox::RejectRole);
    alert.setDefaultButton(accept);
    if (suppressionTitle)
        alert.setCheckBox(new QCheckBox(*suppressionTitle, &alert));
    alert.exec();
    suppressed = alert.checkBox() && alert.checkBox()->isChecked();
    return alert.clickedButton() == accept;
}
