/*
 * Makes the picture of a payment code in steps that feed one another: paymentObject gathers the
 * fields, generatedImageUrl runs the script on them, and imageFromDataUrl decodes the URL it
 * answers. The other functions do not consult refusal, so it has to be asked separately;
 * paymentObject gives a credit note an empty amount, just as it does a zero gross. Amount and
 * account rules come from the sepa namespace, which the transfer file uses too.
 */
#include "SidebarRight/Bank/sepa-qr-code.h"

#include "Database/Schema/document-schema.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/QebKit/qeb-localize.h"
#include "Platform/QebKit/qeb-numbers.h"
#include "Platform/QebKit/qeb-qr-code.h"
#include "Platform/Script/js-context.h"
#include "SidebarRight/Bank/bank-resources.h"
#include "SidebarRight/Bank/payment-reason.h"
#include "SidebarRight/Bank/sepa-payment-rules.h"

namespace sepaqr {

namespace {

const QString generatorName = QStringLiteral("folvaraSepaQrCode");
// Counted in UTF-16 units. The filtered text holds no surrogates, so cutting it with left cannot
// split a character.
constexpr qsizetype reasonLength = 69;

} // namespace

QVariantMap paymentObject(const DocumentSchema &document, const QString &iban,
                          const std::optional<QString> &reason)
{
    const std::optional<platform::Decimal> gross = sepa::roundedGross(document);
    QString amount;
    if (gross && *gross > platform::Decimal::zero())
        amount = *platform::stringValueWithPeriod(*gross);
    const QString recipient
        = sepa::fieldText(document.vqContactTitle().value_or(QString()), sepa::nameLength);
    return {
        {QStringLiteral("currency"), document.vqCurrencyCodeOrDefault()},
        {QStringLiteral("amount"), amount},
        {QStringLiteral("recipient"),
         recipient.isEmpty() ? QStringLiteral("NOTPROVIDED") : recipient},
        {QStringLiteral("bic"), QString()},
        {QStringLiteral("iban"), sepa::compactIban(iban)},
        {QStringLiteral("reason"), sepaFiltered(reason).value_or(QString()).left(reasonLength)},
    };
}

std::optional<QString> refusal(const DocumentSchema &document)
{
    const std::optional<platform::Decimal> gross = sepa::roundedGross(document);
    // A missing or zero gross is not refused, because paymentObject then leaves the amount empty.
    if (gross && *gross < platform::Decimal::zero())
        return platform::lc(QStringLiteral(
            "This is a credit note: its money is to be received, so there is nothing to pay."));
    // The currency is tested before amountProblem, which reports tooLarge ahead of notEuro; in the
    // other order a very large dollar document would get the message about the amount.
    if (document.vqCurrencyCodeOrDefault() != u"EUR")
        return platform::lc(QStringLiteral("The payment code is for euro transfers only; this "
                                           "document is in %1."))
            .arg(document.vqCurrencyCodeOrDefault());
    if (sepa::amountProblem(document) == sepa::AmountProblem::tooLarge)
        return platform::lc(
            QStringLiteral("The amount is larger than a payment code can carry (999,999,999.99)."));
    return std::nullopt;
}

std::optional<QString> generatedImageUrl(const QVariantMap &payment)
{
    const std::optional<QString> script = bankResourceText(u"qrcode", u"js");
    if (!script)
        return std::nullopt;
    platform::JSContext context;
    // Registered before the script is evaluated, so that code running at load time finds it too.
    // An argument that is missing or not text gives an empty string.
    context.setGlobalFunction(QStringLiteral("qebQrCodePngDataUrl"),
                              [](const platform::JSArguments &arguments) -> QVariant {
                                  if (arguments.isEmpty() || !arguments.first().text)
                                      return QString();
                                  return platform::qrCodePngDataUrl(*arguments.first().text);
                              });
    if (!context.evaluateScript(*script, QStringLiteral("qrcode.js"))) {
        vqLog().warning(QStringLiteral("#bank qrcode.js failed: ")
                        + context.exceptionText().value_or(QString()));
        return std::nullopt;
    }
    const QVariant result = context.call(generatorName, {payment});
    // The type is tested because toString would turn a number into text and pass it on as a URL.
    if (context.hasException() || result.typeId() != QMetaType::QString)
        return std::nullopt;
    return result.toString();
}

QImage imageFromDataUrl(const QString &url)
{
    // data:[<type>][;base64],<data>
    if (!url.startsWith(QLatin1String("data:image/"), Qt::CaseInsensitive))
        return {};
    const qsizetype comma = url.indexOf(QLatin1Char(','));
    if (comma < 0)
        return {};
    // Skips the five characters of "data:", so a URL starting "data:image/png;base64," has the
    // header "image/png;base64". The prefix tested above holds no comma, so the length is
    // positive.
    const QStringView header = QStringView(url).mid(5, comma - 5);
    const QByteArray payload = url.mid(comma + 1).toLatin1();
    const QByteArray bytes = header.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive)
        ? QByteArray::fromBase64(payload)
        : QByteArray::fromPercentEncoding(payload);
    return QImage::fromData(bytes);
}

} // namespace sepaqr
