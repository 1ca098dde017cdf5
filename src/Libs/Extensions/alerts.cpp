/*
 * Passes each message on to platform::QKAlert; the error variant first wraps the text in a
 * VqUserAlertError and shows that error's message without informative text.
 */
#include "Libs/Extensions/alerts.h"

#include "Platform/QebKit/qk-alert.h"

void vqShowErrorAlert(const QString &message)
{
    const VqUserAlertError error(message);
    platform::QKAlert::show(error.message(), std::nullopt);
}

void vqShowAlert(const QString &message, const std::optional<QString> &information)
{
    platform::QKAlert::show(message, information);
}

bool vqConfirmOnMainThread(const QString &message, const std::optional<QString> &information)
{
    return platform::QKAlert::alertWithTitle(message, information, true);
}
