#include "SidebarRight/Bank/sepa-transfer.h"

#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Libs/Extensions/uid.h"
#include "Platform/QebKit/qeb-numbers.h"
#include "Platform/QebKit/qeb-strings.h"
#include "SidebarRight/Bank/bank-resources.h"

#include <QRegularExpression>

namespace {

const QString notProvided = QStringLiteral("NOTPROVIDED");

QString orNotProvided(const std::optional<QString> &value)
{
    return value && !value->isEmpty() ? *value : notProvided;
}

bool isBlank(const std::optional<QString> &value)
{
    return !value || value->isEmpty();
}

// Both dates in the en_US locale's digits, in the user's time zone.
QString formatDate(const QDateTime &instant, const QString &pattern)
{
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(instant.toLocalTime(), pattern);
}

} // namespace

QString SepaTransfer::templateName(const QString &defaultCurrency)
{
    return defaultCurrency == u"CHF" ? QStringLiteral("SEPA-Template-CH")
                                     : QStringLiteral("SEPA-Template-EU");
}

std::variant<SepaTransfer::Values, SepaTransfer::Problem> SepaTransfer::values(
    const DocumentSchema &document, const std::shared_ptr<SettingsSchema> &settings,
    const std::optional<QString> &iban, const std::optional<QString> &reason, const QDateTime &now)
{
    if (!settings || isBlank(settings->sSepaDebitorName()) || isBlank(settings->sSepaDebitorIBAN()))
        return Problem::setupMissing;
    if (isBlank(iban))
        return Problem::ibanMissing;
    Values values;
    for (int i = 0; i < 4; ++i) {
        QString uid;
        do
            uid = vqUUID();
        while (values.uids.contains(uid));
        values.uids.append(uid);
    }
    if (const std::optional<platform::Decimal> gross = document.gross())
        values.amount = platform::stringValueWithPeriod(*gross);
    values.creditorName = document.vqContactTitle();
    values.creditorIban = *iban;
    values.debitorName = *settings->sSepaDebitorName();
    values.debitorIban = *settings->sSepaDebitorIBAN();
    values.debitorBic = settings->sSepaDebitorBIC();
    values.currency = document.currencyCode().value_or(document.defaultCurrencyCode());
    values.reason = reason;
    values.now = now;
    return values;
}

QString SepaTransfer::fill(const QString &templateText, const Values &values)
{
    auto uid = [&values](int i) { return i < values.uids.size() ? values.uids[i] : QString(); };
    const QMap<QString, QString> replacements {
        {QStringLiteral("__ID_MSG__"), uid(0)},
        {QStringLiteral("__ID_PAY__"), uid(1)},
        {QStringLiteral("__ID_INS__"), uid(2)},
        {QStringLiteral("__ID_END__"), uid(3)},
        {QStringLiteral("__TYPE__"), QStringLiteral("SEPA")},
        {QStringLiteral("__AMOUNT_IN_EUR__"),
         platform::escapeXml(values.amount.value_or(QString()))},
        {QStringLiteral("__CREDITOR_NAME__"),
         platform::escapeXml(orNotProvided(values.creditorName))},
        {QStringLiteral("__CREDITOR_IBAN__"), platform::escapeXml(values.creditorIban)},
        {QStringLiteral("__DEBITOR_NAME__"), platform::escapeXml(values.debitorName)},
        {QStringLiteral("__DEBITOR_IBAN__"), platform::escapeXml(values.debitorIban)},
        {QStringLiteral("__DEBITOR_BIC__"), platform::escapeXml(orNotProvided(values.debitorBic))},
        {QStringLiteral("__CURRENCY__"), platform::escapeXml(values.currency)},
        {QStringLiteral("__REASON__"), platform::escapeXml(orNotProvided(values.reason))},
        {QStringLiteral("__DATE__"),
         platform::escapeXml(formatDate(values.now, QStringLiteral("yyyy'-'MM'-'dd")))},
        {QStringLiteral("__CREATION_DATE__"),
         platform::escapeXml(
             formatDate(values.now, QStringLiteral("yyyy'-'MM'-'dd'T'HH':'mm':'ss")))},
    };
    static const QRegularExpression placeholder(QStringLiteral("__[A-Z_]+?__"));
    QString result;
    result.reserve(templateText.size() + 512);
    qsizetype done = 0;
    for (auto it = placeholder.globalMatch(templateText); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const auto found = replacements.constFind(match.captured());
        if (found == replacements.constEnd())
            continue;
        result += QStringView(templateText).mid(done, match.capturedStart() - done);
        result += *found;
        done = match.capturedEnd();
    }
    result += QStringView(templateText).mid(done);
    return result;
}

std::optional<QString> SepaTransfer::readTemplate(const QString &name)
{
    return bankResourceText(name, u"xml");
}

std::variant<QString, SepaTransfer::Problem>
SepaTransfer::xml(const DocumentSchema &document, const std::shared_ptr<SettingsSchema> &settings,
                  const std::optional<QString> &iban, const std::optional<QString> &reason,
                  const QDateTime &now)
{
    auto made = values(document, settings, iban, reason, now);
    if (const Problem *problem = std::get_if<Problem>(&made))
        return *problem;
    const std::optional<QString> templateText
        = readTemplate(templateName(document.defaultCurrencyCode()));
    if (!templateText)
        return Problem::templateUnreadable;
    return fill(*templateText, std::get<Values>(made));
}
