#pragma once

#include "Platform/Foundation/alert-presenter.h"

#include <QStringList>
#include <memory>

// Stands in for the user at alerts while it is installed: notes every alert ("message|text")
// and every question ("confirm:message", "choose:message|buttons"), and answers with what the
// test chose.
class AlertRecorder : public platform::AlertPresenter
{
public:
    void showAlert(const QString &message, const std::optional<QString> &information) override
    {
        alerts.append(message + QLatin1Char('|') + information.value_or(QString()));
    }
    bool confirm(const QString &message, const std::optional<QString> &, const QString &,
                 const std::optional<QString> &) override
    {
        questions.append(QStringLiteral("confirm:") + message);
        return confirmAnswer;
    }
    int choose(const QString &message, const std::optional<QString> &information,
               const QStringList &buttons) override
    {
        questions.append(QStringLiteral("choose:") + message + QLatin1Char('|')
                         + buttons.join(QLatin1Char(',')));
        chosenText = information.value_or(QString());
        return choice;
    }

    QStringList alerts;
    QStringList questions;
    QString chosenText; // the informative text of the last choice
    bool confirmAnswer = false;
    int choice = 0;
};

// Installs a recorder for a scope.
struct AlertRecorderScope
{
    std::shared_ptr<AlertRecorder> recorder = std::make_shared<AlertRecorder>();
    AlertRecorderScope() { platform::setAlertPresenter(recorder); }
    ~AlertRecorderScope() { platform::setAlertPresenter(nullptr); }
    AlertRecorder *operator->() const { return recorder.get(); }
};
