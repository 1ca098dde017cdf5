#pragma once

#include <QString>
#include <array>
#include <optional>

// The tabs of the library settings, in the order of their buttons. A tab is identified by its
// raw value; only the six raw values make a tab.
enum class LibrarySettingsTab { general, properties, observedFolders, banking, templates, log };

inline constexpr std::array<LibrarySettingsTab, 6> allLibrarySettingsTabs {
    LibrarySettingsTab::general,         LibrarySettingsTab::properties,
    LibrarySettingsTab::observedFolders, LibrarySettingsTab::banking,
    LibrarySettingsTab::templates,       LibrarySettingsTab::log};

QString rawValue(LibrarySettingsTab tab);
std::optional<LibrarySettingsTab> librarySettingsTabFromRaw(const QString &raw);
// Looked up in the strings table each time.
QString title(LibrarySettingsTab tab);
// The symbol above the title, by its name.
QString symbolName(LibrarySettingsTab tab);
