#pragma once

#include <QString>
#include <optional>

namespace platform {

// The application's dock tile badge. Desktops show it from the launcher-entry signal
// ("com.canonical.Unity.LauncherEntry" Update on the session bus: "count" and
// "count-visible" for the application's desktop entry); a desktop without a dock ignores it.
// Main thread.
class DockTile
{
public:
    static DockTile &shared();

    // A decimal text shows as the count; none (or a text that is no number) hides the badge.
    void setBadgeLabel(const std::optional<QString> &label);
    const std::optional<QString> &badgeLabel() const { return m_label; }

    // The desktop entry the signal names: "application://folvara.desktop".
    static const QString applicationUri;
    static const QString objectPath;

private:
    std::optional<QString> m_label;
};

} // namespace platform
