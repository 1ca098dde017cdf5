#include "Settings/UserDefaults/vision-language-name.h"

#include "Platform/QebKit/qeb-localize.h"

#include <QLocale>
#include <unicode/locid.h>
#include <unicode/unistr.h>

QString vqVisionLanguageDisplayName(const QString &code)
{
    const QString key = QStringLiteral("vision_") + code;
    const QString translated = platform::lc(key);
    if (translated != key)
        return translated;
    // ICU names a language in another locale's words; Qt knows only English and native names.
    const icu::Locale language(code.toUtf8().replace('-', '_').constData());
    const icu::Locale current(QLocale().name().toUtf8().constData());
    icu::UnicodeString name;
    language.getDisplayLanguage(current, name);
    std::string utf8;
    name.toUTF8String(utf8);
    const QString result = QString::fromStdString(utf8);
    // ICU answers with the code itself for a language it does not know.
    if (result.isEmpty()
        || result.compare(code.section(QLatin1Char('-'), 0, 0), Qt::CaseInsensitive) == 0)
        return QStringLiteral("English");
    return result;
}
