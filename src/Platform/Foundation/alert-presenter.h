#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace platform {

// What non-widget code asks of modal alerts. The widget layer installs the real presenter at
// start-up; tests install a recorder. Without one, alerts are logged and answer the default.
class AlertPresenter
{
public:
    virtual ~AlertPresenter() = default;

    // Shows a modal alert; called on the main thread.
    virtual void showAlert(const QString &message, const std::optional<QString> &information) = 0;

    // Shows a modal alert with a default button and, when hasCancel, a cancel button; true when
    // the default button was chosen. Called on the main thread.
    virtual bool confirm(const QString &message, const std::optional<QString> &information,
                         const QString &defaultButton, const std::optional<QString> &cancelButton)
        = 0;

    // confirm() with a check box titled `suppressionTitle` below the text, whose state at the
    // close lands in `suppressed` (an alert that offers not to be shown again). Presenters
    // without one show the plain question, and the box counts as unticked.
    virtual bool confirmWithSuppression(const QString &message,
                                        const std::optional<QString> &information,
                                        const QString &defaultButton,
                                        const std::optional<QString> &cancelButton,
                                        const QString &suppressionTitle, bool &suppressed)
    {
        Q_UNUSED(suppressionTitle);
        suppressed = false;
        return confirm(message, information, defaultButton, cancelButton);
    }

    // A critical alert with `buttons` in order, the first the default; answers the index of
    // the one chosen. Presenters without one ask confirm() with the first and the last button.
    virtual int choose(const QString &message, const std::optional<QString> &information,
                       const QStringList &buttons)
    {
        if (buttons.size() < 2) {
            showAlert(message, information);
            return 0;
        }
        return confirm(message, information, buttons.first(), buttons.last())
            ? 0
            : int(buttons.size()) - 1;
    }
};

// The installed presenter, or null. Install before any alert can be shown. The caller shares
// the presenter, so it stays alive through the alert even when another one is installed
// meanwhile.
std::shared_ptr<AlertPresenter> alertPresenter();
void setAlertPresenter(std::shared_ptr<AlertPresenter> presenter);

} // namespace platform
