#pragma once

#include <QString>
#include <QVariantList>
#include <optional>

// The application's texts by key, from its strings tables (platform::LocalizedStrings).

// The translation of the key; the key itself when there is none.
QString vqLocalized(const QString &key);

// The translated pattern (the key itself when untranslated) filled with the values in order,
// numbers written for the user's current locale (platform::formatString for the patterns).
QString vqLocalizedFormat(const QString &key, const QVariantList &values);

// The translation of the key, or the fallback when the lookup gives back the key (which is
// also the case for a key translated as itself).
QString vqLocalized(const QString &key, const QString &fallback);

// Views and menus that interface layouts localise. Setting localizeName (to anything, also to
// nothing) makes the object translate its texts and everything below it; the name itself is
// never kept, so reading it gives nothing and setting it twice translates twice. The widget
// layer implements localize(): a view translates its tool tip and asks each subview, a menu
// translates its title and its items; texts without an entry stay as they are, so a second
// call does no harm.
class XIBLocalizable
{
public:
    virtual ~XIBLocalizable() = default;

    virtual void localize() = 0;

    std::optional<QString> localizeName() const { return std::nullopt; }
    void setLocalizeName(const std::optional<QString> &) { localize(); }
};
