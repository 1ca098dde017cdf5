/*
 * Turns a document into the URL a banking application expects and starts that application with it.
 * paymentIban() settles the payee's IBAN, one of the two URL builders adds name, amount and
 * reason, and openPaymentUrl() checks the text, logs it shortened and launches. The builders leave
 * missing values empty instead of failing, so the receiving application sees the gaps.
 */
#include "SidebarRight/Bank/payment-hand-off.h"

#include "Database/Schema/contact-schema.h"
#include "Database/Schema/document-schema.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/QebKit/qeb-numbers.h"
#include "Platform/QebKit/qeb-strings.h"
#include "Platform/Workspace/workspace.h"
#include "SidebarRight/Bank/payment-reason.h"

std::optional<QString> paymentIban(const std::shared_ptr<DocumentSchema> &document)
{
    if (!document)
        return std::nullopt;
    const std::optional<QString> own = document->iban();
    if (own && !own->isEmpty())
        return own;
    const std::shared_ptr<ContactSchema> contact = document->vqContact();
    if (!contact)
        return std::nullopt;
    // A contact without IBAN gives an empty string, not nothing: callers can tell "payee known,
    // IBAN missing" from "no payee at all".
    return contact->iban().value_or(QString());
}

QString singlePaymentUrl(const DocumentSchema &document, const std::optional<QString> &iban,
                         const std::optional<QString> &filteredReason)
{
    QList<std::pair<QString, QString>> items {
        {QStringLiteral("name"), document.vqContactTitle().value_or(QString())},
        {QStringLiteral("iban"), iban.value_or(QString())},
        // A receipt without gross sends an empty amount; a document with a type sends "0".
        {QStringLiteral("amount"),
         document.vqReadIsReceipt() ? document.grossString().value_or(QString())
                                    : QStringLiteral("0")},
    };
    // There are four lines whatever the length of the reason, so reason1 to reason4 are always
    // sent; the index starts at 0, hence the + 1.
    const std::array<QString, 4> lines = reasonLines(filteredReason);
    for (std::size_t i = 0; i < lines.size(); ++i)
        items.append({QStringLiteral("reason%1").arg(i + 1), lines[i]});
    return platform::addQuery(QStringLiteral("bank://singlepayment"), items);
}

QString transferUrl(const QString &baseUrl, const DocumentSchema &document,
                    const std::optional<QString> &iban,
                    const std::optional<QString> &filteredReason)
{
    const std::optional<platform::Decimal> gross = document.gross();
    QList<std::pair<QString, QString>> items {
        {QStringLiteral("creditorname"), document.vqContactTitle().value_or(QString())},
        {QStringLiteral("iban"), iban.value_or(QString())},
        {QStringLiteral("amount"), gross && !gross->isNaN() ? gross->toString() : QString()},
    };
    if (filteredReason && !filteredReason->isEmpty()) {
        // Copied because replace() changes the string in place and the reason is const.
        QString text = *filteredReason;
        items.append(
            {QStringLiteral("remittancetext"), text.replace(QLatin1Char('\n'), QLatin1Char(' '))});
    }
    return platform::addQuery(baseUrl, items);
}

QString urlForLog(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

bool openPaymentUrl(const QString &urlText, const QString &applicationId)
{
    // Strict parsing rejects badly encoded text instead of repairing it. A text without a scheme
    // can still be a valid relative URL, so the scheme is tested separately.
    const QUrl url(urlText, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    // Logged before the lookup, so a request for an application that is not installed leaves a
    // trace too.
    vqLog().info(QStringLiteral("Starting payment request with URL: ") + urlForLog(url));
    const std::optional<platform::DesktopApplication> application
        = platform::Workspace::applicationForId(applicationId);
    if (!application)
        return false;
    QString error;
    if (!platform::Workspace::openUrls({url}, *application, &error)) {
        vqLog().warning(QStringLiteral("#bank The banking application did not start: ") + error);
        return false;
    }
    return true;
}
