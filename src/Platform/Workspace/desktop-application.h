#pragma once

#include <QString>

namespace platform {

// An application installed on this desktop, as its desktop entry describes it. `id` is the
// entry's id without the ".desktop" suffix (the role a bundle identifier plays elsewhere).
struct DesktopApplication
{
    QString id;
    QString displayName; // the entry's Name in the user's language
    QString iconName; // a theme icon name or an absolute image path; empty without an icon
    QString filePath; // the desktop entry file
};

} // namespace platform
