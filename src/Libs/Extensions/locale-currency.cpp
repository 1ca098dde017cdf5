/*
 * Reads the locale's currency code and joins a code to an amount already formatted as text.
 */
#include "Libs/Extensions/locale-currency.h"

#include "Platform/Foundation/number-format.h"

#include <QLocale>

QString vqLocaleCurrencyCode()
{
    const QString code = QLocale().currencySymbol(QLocale::CurrencyIsoCode);
    return code.isEmpty() ? QStringLiteral("USD") : code;
}

QString vqMoneyText(const QString &amountText, const QString &currencyCode)
{
    if (amountText.isEmpty())
        return QString();
    if (currencyCode.isEmpty())
        return amountText;
    // Whatever precedes the first digit stays in front: "-5.00" with EUR becomes "-EUR 5.00".
    qsizetype digits = 0;
    while (digits < amountText.size() && !amountText.at(digits).isDigit())
        ++digits;
    return amountText.left(digits) + currencyCode + QChar(0x00A0) + amountText.mid(digits);
}
