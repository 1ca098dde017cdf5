#pragma once

#include <QString>
#include <QStringList>

// Makes the desktop know Folvara for this user when nothing has installed it (a start from the
// build folder or an unpacked copy): the desktop entries go into the user's applications
// folder with this program's path in them, the icon into the user's icon theme, the desktop's
// index is told (update-desktop-database) and Folvara becomes the handler of its URL schemes
// (xdg-mime default). Nothing needs root. Main thread; run once at start-up.
class DesktopRegistration
{
public:
    struct Places
    {
        QString dataHome; // $XDG_DATA_HOME, ~/.local/share by default
        QStringList dataDirs; // $XDG_DATA_DIRS, where installed entries live
        QString programFolder; // holds folvara and folvara-share
    };
    // The places of this process's environment and program.
    static Places currentPlaces();

    // The file names of the entries and the icon.
    static inline const QString applicationEntry = QStringLiteral("folvara.desktop");
    static inline const QString shareEntry = QStringLiteral("folvara-share.desktop");

    // Writes the entries and the icon and tells the desktop, unless an installed entry exists
    // (a package's, `cmake --install`'s) or the user's entry already names a program that is
    // there. True when it wrote them. Throws platform::FileError when a file cannot be
    // written; the desktop tools are run when found, and their failures only logged.
    static bool registerForUser(const Places &places);

    // The entry `name` (from the program's resources) with Exec and TryExec naming `program`.
    static QByteArray entryForProgram(const QString &name, const QString &program);
};
