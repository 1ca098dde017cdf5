#include "Libs/Extensions/locale-currency.h"

#include <QLocale>

QString vqLocaleCurrencyCode()
{
    const QString code = QLocale().currencySymbol(QLocale::CurrencyIsoCode);
    return code.isEmpty() ? QStringLiteral("USD") : code;
}
