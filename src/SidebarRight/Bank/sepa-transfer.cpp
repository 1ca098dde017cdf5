/*
 * Builds the XML text of a credit transfer, or names the first problem that prevents it. xml calls
 * values, which checks the input and collects the normalised fields, then reads a template and
 * lets fill replace its placeholders. Values holds plain text and fill does the XML escaping, so a
 * value escaped earlier would be escaped twice. The class keeps no state: the time and the
 * creditor IBAN come in as arguments, and values draws new uids on each successful call. alertFor
 * only turns a problem into texts for the user.
 */
#include "SidebarRight/Bank/sepa-transfer.h"

#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Libs/Extensions/uid.h"
#include "Platform/QebKit/qeb-localize.h"
#include "Platform/QebKit/qeb-numbers.h"
#include "Platform/QebKit/qeb-strings.h"
#include "SidebarRight/Bank/bank-resources.h"
#include "SidebarRight/Bank/sepa-payment-rules.h"

#include <QRegularExpression>

namespace {

const QString notProvided = QStringLiteral("NOTPROVIDED");

// Catches a text that is present but empty as well, which cleaned returns when its input held
// nothing but blanks.
QString orNotProvided(const std::optional<QString> &value)
{
    return value && !value->isEmpty() ? *value : notProvided;
}

bool isBlank(const std::optional<QString> &value)
{
    return !value || value->isEmpty();
}

std::optional<QString> cleaned(const std::optional<QString> &text, qsizetype limit)
{
    if (!text)
        return std::nullopt;
    return sepa::fieldText(*text, limit);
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
    // Goes by the library's default currency, not the document's: a euro document in a library
    // kept in CHF gets the CH template, although values admits euro amounts only.
    return defaultCurrency == u"CHF" ? QStringLiteral("SEPA-Template-CH")
                                     : QStringLiteral("SEPA-Template-EU");
}

SepaTransfer::Alert SepaTransfer::alertFor(Problem problem, const DocumentSchema &document)
{
    // There is no default branch, so a compiler with switch warnings can point out a Problem
    // without a case.
    switch (problem) {
    case Problem::setupMissing:
        return {platform::lc(QStringLiteral("SEPA Setup")),
                platform::lc(QStringLiteral(
                    "Debitor name and IBAN are required settings for SEPA support."))};
    case Problem::ibanMissing:
        return {platform::lc(QStringLiteral("IBAN is missing")),
                platform::lc(QStringLiteral(
                    "The IBAN is required to generate a SEPA XML transaction request."))};
    case Problem::templateUnreadable:
        return {platform::lc(QStringLiteral("The SEPA file could not be made.")),
                platform::lc(QStringLiteral("The SEPA template cannot be read."))};
    case Problem::ibanInvalid:
        return {platform::lc(QStringLiteral("IBAN is not valid")),
                platform::lc(QStringLiteral("The IBAN of the document or its contact is not a "
                                            "valid IBAN. Please check it."))};
    case Problem::debitorAccountInvalid:
        return {platform::lc(QStringLiteral("SEPA Setup")),
                platform::lc(QStringLiteral("The debitor IBAN or BIC in the library settings is "
                                            "not valid. Please check it."))};
    case Problem::amountNotPositive:
        return {platform::lc(QStringLiteral("There is no amount to transfer")),
                platform::lc(QStringLiteral(
                    "A SEPA transfer needs an amount of at least 0.01. A credit note is money to "
                    "receive, not to send."))};
    case Problem::amountTooLarge:
        return {
            platform::lc(QStringLiteral("The amount is too large for a SEPA transfer")),
            platform::lc(QStringLiteral("A SEPA transfer carries at most 999,999,999.99 EUR."))};
    case Problem::notEuro:
        // The text is translated first and the currency filled in afterwards, so a translation
        // must keep %1.
        return {platform::lc(QStringLiteral("SEPA transfers are in euro")),
                platform::lc(QStringLiteral("The document is in %1; a SEPA transfer can only "
                                            "send euro."))
                    .arg(document.vqCurrencyCodeOrDefault())};
    }
    return {};
}

std::variant<SepaTransfer::Values, SepaTransfer::Problem> SepaTransfer::values(
    const DocumentSchema &document, const std::shared_ptr<SettingsSchema> &settings,
    const std::optional<QString> &iban, const std::optional<QString> &reason, const QDateTime &now)
{
    // The checks run from setup to creditor IBAN to amount to the form of the accounts, and the
    // first failure is the one reported. The pointer is tested first because the rest of the
    // condition reads through it.
    if (!settings || isBlank(settings->sSepaDebitorName()) || isBlank(settings->sSepaDebitorIBAN()))
        return Problem::setupMissing;
    const QString debitorName = sepa::fieldText(*settings->sSepaDebitorName(), sepa::nameLength);
    const QString debitorIban = sepa::compactIban(*settings->sSepaDebitorIBAN());
    // Tested again after cleaning: a name of blanks passes isBlank, but fieldText reduces it to an
    // empty text.
    if (debitorName.isEmpty() || debitorIban.isEmpty())
        return Problem::setupMissing;
    const QString creditorIban = sepa::compactIban(iban.value_or(QString()));
    if (creditorIban.isEmpty())
        return Problem::ibanMissing;
    // Past this switch the gross is present, positive and in euro, which is what makes the
    // dereference of roundedGross below valid.
    switch (sepa::amountProblem(document)) {
    case sepa::AmountProblem::none:
        break;
    case sepa::AmountProblem::notPositive:
        return Problem::amountNotPositive;
    case sepa::AmountProblem::tooLarge:
        return Problem::amountTooLarge;
    case sepa::AmountProblem::notEuro:
        return Problem::notEuro;
    }
    if (!sepa::isIban(creditorIban))
        return Problem::ibanInvalid;
    std::optional<QString> bic;
    if (!isBlank(settings->sSepaDebitorBIC()))
        bic = sepa::compactBic(*settings->sSepaDebitorBIC());
    // The BIC is optional. One typed as blanks compacts to an empty text, skips the pattern and
    // becomes NOTPROVIDED in fill.
    if (!sepa::isIban(debitorIban) || (bic && !bic->isEmpty() && !sepa::isBic(*bic)))
        return Problem::debitorAccountInvalid;

    Values values;
    for (int i = 0; i < 4; ++i) {
        QString uid;
        do
            uid = vqUUID();
        while (values.uids.contains(uid));
        values.uids.append(uid);
    }
    values.amount = *platform::stringValueWithPeriod(*sepa::roundedGross(document));
    values.creditorName = cleaned(document.vqContactTitle(), sepa::nameLength);
    values.creditorIban = creditorIban;
    values.debitorName = debitorName;
    values.debitorIban = debitorIban;
    values.debitorBic = bic;
    values.currency = document.vqCurrencyCodeOrDefault();
    values.reason = cleaned(reason, sepa::reasonLength);
    values.now = now;
    return values;
}

QString SepaTransfer::fill(const QString &templateText, const Values &values)
{
    // With fewer than four uids in the list, the placeholder becomes empty instead of the index
    // running past the end.
    auto uid = [&values](int i) { return i < values.uids.size() ? values.uids[i] : QString(); };
    // Texts from the document and the settings are escaped because the template is handled as
    // plain text: a bare ampersand in a creditor's name would leave the XML malformed.
    const QMap<QString, QString> replacements {
        {QStringLiteral("__ID_MSG__"), uid(0)},
        {QStringLiteral("__ID_PAY__"), uid(1)},
        {QStringLiteral("__ID_INS__"), uid(2)},
        {QStringLiteral("__ID_END__"), uid(3)},
        {QStringLiteral("__TYPE__"), QStringLiteral("SEPA")},
        {QStringLiteral("__AMOUNT_IN_EUR__"), platform::escapeXml(values.amount)},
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
    // The character class includes the underscore, so the lazy +? is needed to stop at the next
    // double underscore: "__TYPE____CURRENCY__" gives two placeholders, where a greedy match would
    // take the whole as one.
    static const QRegularExpression placeholder(QStringLiteral("__[A-Z_]+?__"));
    QString result;
    result.reserve(templateText.size() + 512);
    qsizetype done = 0;
    for (auto it = placeholder.globalMatch(templateText); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const auto found = replacements.constFind(match.captured());
        // done stays where it was, so the unknown placeholder is copied along with the template
        // text that follows it.
        if (found == replacements.constEnd())
            continue;
        // done is the end of the last replaced placeholder. For "x__TYPE__y" this copies "x", adds
        // "SEPA" and sets done to 9; the tail after the loop is "y".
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
    // The values come before the template, so wrong input is reported even when the template
    // cannot be read.
    auto made = values(document, settings, iban, reason, now);
    if (const Problem *problem = std::get_if<Problem>(&made))
        return *problem;
    const std::optional<QString> templateText
        = readTemplate(templateName(document.defaultCurrencyCode()));
    if (!templateText)
        return Problem::templateUnreadable;
    return fill(*templateText, std::get<Values>(made));
}
