/*
 * Hands the script its positional arguments in the order count, language code, tax rates,
 * currency, copying the rates one by one into the variant list that the call takes.
 */
#include "Javascript/javascript-fake-api.h"

#include "Javascript/javascript-einvoice-api.h"

JavascriptFakeAPI::JavascriptFakeAPI()
    : JavascriptApi(QStringLiteral("dump03"), QStringLiteral("js-fake"))
{ }

std::optional<QVariantMap> JavascriptFakeAPI::createFakeContent(int count, const QString &currency,
                                                                const QList<double> &taxRates)
{
    QVariantList rates;
    for (const double rate : taxRates)
        rates.append(rate);
    return call(methodName, {count, JavascriptEInvoiceAPI::languageCode(), rates, currency});
}
