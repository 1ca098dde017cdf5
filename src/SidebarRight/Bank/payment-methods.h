#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class BankingApplications;
namespace platform {
class UserDefaults;
}

// The payment methods of the pay button and how a chosen identifier is paid. The chosen one is
// the application-wide user default "QKPrefPayAppID".
namespace payment {

inline const QString chosenMethodKey = QStringLiteral("QKPrefPayAppID");
inline const QString sepaId = QStringLiteral("sepa");
inline const QString sepaQrId = QStringLiteral("sepa_qr");

enum class Dispatch { sepaFile, sepaQrCode, transferApp, singlePaymentApp };

// How `id` pays: "sepa", anything beginning with "sepa_qr", anything beginning with the
// transfer application's id, else a single-payment application.
Dispatch dispatchFor(const QString &id, const QString &transferAppId);

struct Method
{
    QString id;
    QString title;
    QIcon icon;
};

// The menu's methods: the installed banking applications that the desktop still finds
// (titled by their names), then "SEPA" and "SEPA QR Code" with their images.
QList<Method> availableMethods(const BankingApplications &applications);

// The method to show on the pay button: the stored one when it is offered; else the first,
// which is then stored (when it has an image) so that paying has a method. Answers the index
// into `methods`, or nothing when it is empty.
std::optional<qsizetype> chooseMethod(const QList<Method> &methods,
                                      platform::UserDefaults &defaults);

// The 32 × 32 point image of a built-in method: "sepa" or "qr".
QIcon methodImage(const QString &resourceName);

} // namespace payment
