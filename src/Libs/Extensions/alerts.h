#pragma once

#include "Platform/Foundation/error.h"

#include <QString>
#include <optional>

// The error that user alerts are built from: domain "com.parvello.error", code 1, the message
// as its description.
class VqUserAlertError : public platform::Error
{
public:
    enum class Code { alert = 1 };
    static QString domain() { return QStringLiteral("com.parvello.error"); }

    explicit VqUserAlertError(const QString &message) : platform::Error(message) { }
    Code code() const { return Code::alert; }
};

// Modal alerts through the installed alert presenter (platform::QKAlert). Meant for the main
// thread; called elsewhere they run there while the caller waits. Without a presenter they log
// a warning, and a confirmation answers false.

// An alert showing an error of VqUserAlertError with `message` as its description.
void vqShowErrorAlert(const QString &message);

// An alert with the message and, when given, the informative text.
void vqShowAlert(const QString &message, const std::optional<QString> &information = std::nullopt);

// An alert with the buttons "OK" and "Cancel" on the main thread; true when "OK" was chosen.
bool vqConfirmOnMainThread(const QString &message,
                           const std::optional<QString> &information = std::nullopt);
