#pragma once

#include <QHash>
#include <QLocale>
#include <QString>
#include <optional>
#include <vector>

namespace platform {

// The application's strings tables: one JSON object from key to text per language, the file
// "<language>.json" in a resource folder. The table of the first of the locale's interface
// languages that has one is asked first, then the English table, so that a text missing from
// a translation still reads in English rather than as its key. Immutable once made, so any
// thread may read it.
class LocalizedStrings
{
public:
    // The application's tables in ":/Localization", for the user's locale, made at first use.
    static const LocalizedStrings &main();

    LocalizedStrings(const QString &folder, const QLocale &locale);

    // The text of the key; none when no table has an entry for it.
    std::optional<QString> find(const QString &key) const;
    // The text of the key, or the key itself when there is no entry (the platform's sign of a
    // missing entry).
    QString localizedString(const QString &key) const;

    // The language whose table is asked first ("de", "pt_BR", "en"); empty without any table.
    const QString &language() const { return m_language; }

private:
    QString m_language;
    std::vector<QHash<QString, QString>> m_tables;
};

} // namespace platform
