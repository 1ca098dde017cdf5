#include "Database/Create/tax-rate-input.h"

#include "Database/Schema/vq-rate-formatter.h"

#include <QLocale>
#include <cmath>

std::optional<std::pair<QString, VqTaxRate>> vqParseTaxRateInput(const QString &typed)
{
    QString text = typed;
    text.replace(u',', u'.');
    text.remove(u'%');
    bool ok = false;
    // The rates' number format is en_US: a full stop and no grouping.
    const double number = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    const QString key = vqPercentText(number);
    // The range holds for the rate as its text keeps it: 0.00001 would be listed as "0".
    const double rate = QLocale::c().toDouble(key, &ok);
    if (!ok || !(rate > 0 && rate <= 100))
        return std::nullopt;
    return std::pair {key, VqTaxRate {rate}};
}

QString vqTaxRateChipText(const QString &key)
{
    return key + QChar(0x2009) + u'%';
}
