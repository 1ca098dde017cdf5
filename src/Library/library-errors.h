#pragma once

#include <QString>
#include <QUrl>
#include <exception>
#include <memory>

class QKFolvaraLibrary;

// The one place where an error reaches the user: logged with its domain and code, then shown
// later on the main thread as a critical alert whose buttons open the help page or the support
// page with the error's details. Any thread; never waits for the alert.
void vqPresentError(const std::exception_ptr &error);

// What the alert shows of an error: its description and, when it has one, an empty line and
// its recovery suggestion.
QString vqErrorAlertMessage(const std::exception_ptr &error);
// "Domain: <domain>, Code: <code>" and, on the next line, the description.
QString vqErrorDetails(const std::exception_ptr &error);
// The support page with the details as the value of its query item "error", encoded so that
// no character of the details (an "&", "=", "+" or "#") can end or split that value.
QUrl vqSupportPageUrl(const QString &details);

// The process's current library, written by the opening road and by close only. Any thread.
void setCurrentLibrary(const std::shared_ptr<QKFolvaraLibrary> &library);
// Clears the reference when it names `library` (a late close of an older library leaves the
// newer current one alone).
void clearCurrentLibrary(const QKFolvaraLibrary *library);
