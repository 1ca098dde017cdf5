/*
 * Builds the message boxes, runs them with exec() and turns the button pressed into a bool or an
 * index. fill() gives them all the same title, texts and modality. Both confirm variants go
 * through ask(), while choose() runs the box that makeChoiceAlert() builds. Except for
 * makeChoiceAlert(), the public calls block until the user has closed the box.
 */
#include "App/Views/widget-alert-presenter.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

// The informative text is set only when there is one, so a box without it shows the message alone.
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
    // ask() always writes an answer for the check box; here no box is shown, so the value is
    // dropped.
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

// Compares the button pressed with the accept button, so any other way out of the box counts as a
// no. `suppressed` is written whichever button was pressed: a ticked box with a cancel gives true
// there and false as the result.
bool WidgetAlertPresenter::ask(const QString &message, const std::optional<QString> &information,
                               const QString &defaultButton,
                               const std::optional<QString> &cancelButton,
                               const QString *suppressionTitle, bool &suppressed)
{
    QMessageBox alert(QMessageBox::Question, QString(), QString());
    fill(alert, message, information);
    QPushButton *accept = alert.addButton(defaultButton, QMessageBox::AcceptRole);
    // Without a cancel title the accept button is the only one, and Qt then lets Escape press it:
    // such a question can only be answered with yes.
    if (cancelButton)
        alert.addButton(*cancelButton, QMessageBox::RejectRole);
    alert.setDefaultButton(accept);
    if (suppressionTitle)
        alert.setCheckBox(new QCheckBox(*suppressionTitle, &alert));
    alert.exec();
    // checkBox() is null when no title was passed, which leaves `suppressed` false.
    suppressed = alert.checkBox() && alert.checkBox()->isChecked();
    return alert.clickedButton() == accept;
}

std::unique_ptr<QMessageBox> WidgetAlertPresenter::makeChoiceAlert(
    const QString &message, const std::optional<QString> &information, const QStringList &buttons)
{
    auto alert = std::make_unique<QMessageBox>(QMessageBox::Critical, QString(), QString());
    fill(*alert, message, information);
    QPushButton *first = nullptr;
    QPushButton *last = nullptr;
    // For the titles A, B and C, A gets the accept role and B and C the action role; `first` ends
    // as A and `last` as C. With a single title both point to the same button, so Return and
    // Escape give the same answer.
    for (const QString &title : buttons) {
        last = alert->addButton(title, first ? QMessageBox::ActionRole : QMessageBox::AcceptRole);
        if (!first)
            first = last;
    }
    if (first) {
        // Set by hand, since no button has the reject role by which Qt would find the one for
        // Escape.
        alert->setDefaultButton(first);
        alert->setEscapeButton(last);
    }
    return alert;
}

int WidgetAlertPresenter::choose(const QString &message, const std::optional<QString> &information,
                                 const QStringList &buttons)
{
    const std::unique_ptr<QMessageBox> alert = makeChoiceAlert(message, information, buttons);
    alert->exec();
    // The box lays its buttons out by role: find the one chosen by its title.
    const QAbstractButton *clicked = alert->clickedButton();
    // For A, B and C a click on B gives 1. With no clicked button the result is 2, the last index,
    // the same as for Escape. indexOf() finds the first match, so the titles have to differ.
    return clicked ? int(buttons.indexOf(clicked->text())) : int(buttons.size()) - 1;
}
