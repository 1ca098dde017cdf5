#pragma once

#include "Platform/Foundation/alert-presenter.h"

#include <QStringList>
#include <memory>

class QMessageBox;

// Modal alerts of the non-widget layers as message boxes, application-modal. Main thread.
class WidgetAlertPresenter : public platform::AlertPresenter
{
public:
    void showAlert(const QString &message, const std::optional<QString> &information) override;
    bool confirm(const QString &message, const std::optional<QString> &information,
                 const QString &defaultButton, const std::optional<QString> &cancelButton) override;
    bool confirmWithSuppression(const QString &message, const std::optional<QString> &information,
                                const QString &defaultButton,
                                const std::optional<QString> &cancelButton,
                                const QString &suppressionTitle, bool &suppressed) override;
    int choose(const QString &message, const std::optional<QString> &information,
               const QStringList &buttons) override;

    // The alert choose() runs: critical, the buttons in order, the first the default and the
    // last the one Escape chooses.
    static std::unique_ptr<QMessageBox> makeChoiceAlert(const QString &message,
                                                        const std::optional<QString> &information,
                                                        const QStringList &buttons);

private:
    bool ask(const QString &message, const std::optional<QString> &information,
             const QString &defaultButton, const std::optional<QString> &cancelButton,
             const QString *suppressionTitle, bool &suppressed);
};
