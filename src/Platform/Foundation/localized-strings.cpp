/*
 * Loads JSON string tables for a locale and looks keys up in them. All file reading happens in the
 * constructor: candidateLanguages orders the names to try, readTable loads the first usable one,
 * and English goes behind it as the fallback. Lookups then walk m_tables in that order without
 * touching files.
 */
#include "Platform/Foundation/localized-strings.h"

#include "Platform/Foundation/qeb-log.h"

#include <QFile>
#include <nlohmann/json.hpp>

namespace platform {

namespace {

const QString english = QStringLiteral("en");

// "de-DE" gives "de_DE", then "de".
QStringList candidateLanguages(const QLocale &locale)
{
    QStringList candidates;
    const QStringList languages = locale.uiLanguages();
    for (QString language : languages) {
        language.replace(QLatin1Char('-'), QLatin1Char('_'));
        candidates.append(language);
        // Each language is followed by its short form before the next one is tried: "de-DE",
        // "fr-FR" gives de_DE, de, fr_FR, fr, en. Repeats are dropped later, keeping the first
        // place.
        candidates.append(language.section(QLatin1Char('_'), 0, 0));
    }
    candidates.append(english);
    candidates.removeDuplicates();
    return candidates;
}

std::optional<QHash<QString, QString>> readTable(const QString &path)
{
    QFile file(path);
    // A missing file is normal while candidates are probed, so it is not logged; an unreadable or
    // malformed one is.
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        QebLog::sharedObject().logLevel(3, __FILE__, __func__, __LINE__, std::nullopt,
                                        QStringLiteral("Cannot read strings table ") + path);
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    // The last argument turns exceptions off, so a syntax error comes back as a discarded value.
    const auto document = nlohmann::json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        QebLog::sharedObject().logLevel(3, __FILE__, __func__, __LINE__, std::nullopt,
                                        QStringLiteral("Strings table is no JSON object: ") + path);
        return std::nullopt;
    }
    QHash<QString, QString> table;
    for (auto it = document.begin(); it != document.end(); ++it) {
        if (it->is_string())
            table.insert(QString::fromStdString(it.key()),
                         QString::fromStdString(it->get<std::string>()));
    }
    return table;
}

} // namespace

const LocalizedStrings &LocalizedStrings::main()
{
    static const LocalizedStrings strings(QStringLiteral(":/Localization"), QLocale());
    return strings;
}

LocalizedStrings::LocalizedStrings(const QString &folder, const QLocale &locale)
{
    const QStringList candidates = candidateLanguages(locale);
    for (const QString &language : candidates) {
        auto table = readTable(folder + QLatin1Char('/') + language + QStringLiteral(".json"));
        if (!table)
            continue;
        m_language = language;
        m_tables.push_back(std::move(*table));
        break;
    }
    // An empty m_language means every candidate failed, English included, so reading it again
    // would be pointless.
    if (m_language != english && !m_language.isEmpty()) {
        if (auto table = readTable(folder + QLatin1Char('/') + english + QStringLiteral(".json")))
            m_tables.push_back(std::move(*table));
    }
}

std::optional<QString> LocalizedStrings::find(const QString &key) const
{
    for (const auto &table : m_tables) {
        // An entry with empty text counts as found and hides the English one.
        if (const auto found = table.constFind(key); found != table.constEnd())
            return *found;
    }
    return std::nullopt;
}

QString LocalizedStrings::localizedString(const QString &key) const
{
    return find(key).value_or(key);
}

} // namespace platform
