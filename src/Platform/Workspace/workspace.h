#pragma once

#include "Platform/Workspace/desktop-application.h"

#include <QIcon>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace platform {

// The desktop's applications: finds an installed application by its desktop entry id and
// starts it with URLs or files, through GIO's desktop entries (the XDG data folders, the
// user's first). Stateless; any thread. GIO notices entries installed while the process runs
// only as its folder monitors report them, so a caller that wants a fixed answer for the
// process keeps its own copy.
class Workspace
{
public:
    // The application whose desktop entry has this id ("org.example.Bank" or
    // "org.example.Bank.desktop"); none when no such entry is installed, the entry is hidden
    // or the id is empty or holds a path separator.
    static std::optional<DesktopApplication> applicationForId(const QString &id);

    // The application's icon from the icon theme, or the image file its entry names; a null
    // icon when it has none.
    static QIcon icon(const DesktopApplication &application);

    // Starts the application with these URLs (file URLs for files) as its Exec line asks for
    // them. Answers false and, when given, sets `error` to GIO's message when the entry
    // cannot be started; the started program's own success is not awaited.
    static bool openUrls(const QList<QUrl> &urls, const DesktopApplication &application,
                         QString *error = nullptr);
    static bool openFile(const QString &path, const DesktopApplication &application,
                         QString *error = nullptr);
};

} // namespace platform
