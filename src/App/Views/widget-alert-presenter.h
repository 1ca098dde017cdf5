#pragma once

#include "Platform/Foundation/alert-presenter.h"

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

private:
    bool ask(const QString &message, const std::optional<QString> &information,
             const QString &defaultButton, const std::optional<QString> &cancelButton,
             const QString *suppressionTitle, bool &suppressed);
};
