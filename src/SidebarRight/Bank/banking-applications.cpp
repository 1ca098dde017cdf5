/*
 * Takes the ids of two banking applications from the user defaults and finds out which are
 * installed. The lookup happens in the constructor, and shared() ties it to the standard defaults
 * at first use, so later changes to them do not reach that instance.
 */
#include "SidebarRight/Bank/banking-applications.h"

#include "Platform/Foundation/user-defaults.h"
#include "Platform/Workspace/workspace.h"

namespace {

// A value of blanks counts as unset, and others lose their outer blanks: " my.app " gives
// "my.app".
QString settingOr(const platform::UserDefaults &defaults, QStringView key, const QString &fallback)
{
    const std::optional<QString> value = defaults.string(key.toString());
    return value && !value->trimmed().isEmpty() ? value->trimmed() : fallback;
}

} // namespace

BankingApplicationSettings
BankingApplicationSettings::fromDefaults(const platform::UserDefaults &defaults)
{
    BankingApplicationSettings settings;
    settings.singlePaymentId = settingOr(defaults, singlePaymentIdKey,
                                         QStringLiteral("org.folvara.banking.SinglePayment"));
    settings.transferId
        = settingOr(defaults, transferIdKey, QStringLiteral("org.folvara.banking.Transfer"));
    settings.transferUrl
        = settingOr(defaults, transferUrlKey, QStringLiteral("banktransfer://transfer"));
    return settings;
}

BankingApplications::BankingApplications(BankingApplicationSettings settings)
    : m_settings(std::move(settings))
{
    for (const QString &id : m_settings.ids()) {
        // The same id configured for both applications is listed once, so the menu does not offer
        // it twice.
        if (!m_installed.contains(id) && platform::Workspace::applicationForId(id))
            m_installed.append(id);
    }
}

BankingApplications &BankingApplications::shared()
{
    static BankingApplications instance(
        BankingApplicationSettings::fromDefaults(platform::UserDefaults::standard()));
    return instance;
}
