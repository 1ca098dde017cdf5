#pragma once

#include "Platform/Workspace/desktop-application.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace platform {
class UserDefaults;
}

// The two outside banking applications that take payments: A by the URL
// "bank://singlepayment", B by a transfer URL of its own scheme. Their desktop entry ids and
// B's transfer URL are settings (user defaults), so that a desktop names its own programs.
struct BankingApplicationSettings
{
    static constexpr QStringView singlePaymentIdKey = u"QKBankingSinglePaymentAppID";
    static constexpr QStringView transferIdKey = u"QKBankingTransferAppID";
    static constexpr QStringView transferUrlKey = u"QKBankingTransferURL";

    QString singlePaymentId; // application A
    QString transferId; // application B
    QString transferUrl; // B's transfer URL, before its query

    // The settings' values, their built-in defaults where a key has no value.
    static BankingApplicationSettings fromDefaults(const platform::UserDefaults &defaults);
    // A then B, the order in which the payment menu offers them.
    QStringList ids() const { return {singlePaymentId, transferId}; }
};

// Which of the two applications are installed: asked once, kept for the life of the object.
// An application installed later is offered after a restart.
class BankingApplications
{
public:
    explicit BankingApplications(BankingApplicationSettings settings);

    // The process's one instance, over the standard user defaults as they are at first use.
    static BankingApplications &shared();

    const BankingApplicationSettings &settings() const { return m_settings; }
    // Zero to two ids of installed applications, A before B.
    const QStringList &installedIds() const { return m_installed; }

private:
    BankingApplicationSettings m_settings;
    QStringList m_installed;
};
