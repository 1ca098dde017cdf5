/*
 * Keeps the raw value, title key and symbol name of each tab in one table, which all lookups here
 * search in either direction. A new tab needs an entry in it, and also in the header's list of
 * tabs.
 */
#include "Settings/Library/library-settings-tab.h"

#include "Platform/QebKit/qeb-localize.h"

namespace {

struct TabInfo
{
    LibrarySettingsTab tab;
    const char *raw;
    const char *titleKey;
    const char *symbol;
};

constexpr TabInfo tabs[] = {
    {LibrarySettingsTab::general, "general", "s.tab.general", "gearshape"},
    {LibrarySettingsTab::properties, "properties", "s.tab.properties", "list.bullet"},
    {LibrarySettingsTab::observedFolders, "observedFolders", "s.tab.folders", "folder"},
    {LibrarySettingsTab::banking, "banking", "s.tab.banking", "banknote"},
    {LibrarySettingsTab::templates, "templates", "s.tab.templates", "doc.text"},
    {LibrarySettingsTab::log, "log", "s.tab.log", "list.bullet.clipboard"},
};

// A tab missing from the table gets the first entry, general, so callers can always use the
// result.
const TabInfo &infoOf(LibrarySettingsTab tab)
{
    for (const TabInfo &info : tabs)
        if (info.tab == tab)
            return info;
    return tabs[0];
}

} // namespace

QString rawValue(LibrarySettingsTab tab)
{
    return QString::fromLatin1(infoOf(tab).raw);
}

// The comparison is exact and case-sensitive: "log" gives a tab, "Log" gives none.
std::optional<LibrarySettingsTab> librarySettingsTabFromRaw(const QString &raw)
{
    for (const TabInfo &info : tabs)
        if (raw == QLatin1String(info.raw))
            return info.tab;
    return std::nullopt;
}

QString title(LibrarySettingsTab tab)
{
    return platform::lc(QString::fromLatin1(infoOf(tab).titleKey));
}

QString symbolName(LibrarySettingsTab tab)
{
    return QString::fromLatin1(infoOf(tab).symbol);
}
