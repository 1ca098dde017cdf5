/*
 * Looks texts up by key; the pattern and fallback forms both build on the one-argument lookup.
 */
#include "Libs/Extensions/localization.h"

#include "Platform/Foundation/localized-strings.h"
#include "Platform/Foundation/string-format.h"

#include <QLocale>

QString vqLocalized(const QString &key)
{
    return platform::LocalizedStrings::main().localizedString(key);
}

QString vqLocalizedFormat(const QString &key, const QVariantList &values)
{
    return platform::formatString(vqLocalized(key), values, QLocale());
}

QString vqLocalized(const QString &key, const QString &fallback)
{
    // An untranslated key comes back unchanged, which is the only sign of a miss.
    const QString text = vqLocalized(key);
    return text == key ? fallback : text;
}
