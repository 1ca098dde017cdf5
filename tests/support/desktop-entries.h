#pragma once

#include <QString>
#include <QStringList>

// Pretend applications of the desktop for tests: desktop entries in the user's applications
// folder ($XDG_DATA_HOME/applications) whose program records the arguments it is started
// with. The desktop's application index notices entries only as its folder monitors report
// them, so a test process installs its entries before the first lookup.
namespace desktoptest {

QString applicationsFolder();

// Writes "<id>.desktop" naming `name`, the icon file `icon` (none when empty) and a program
// that appends each argument it gets as one line to `recordFile`.
void installRecordingApplication(const QString &id, const QString &name, const QString &icon,
                                 const QString &recordFile);

// The lines of `recordFile`, waiting up to 10 s until there are `lines` of them; empty when
// they do not come.
QStringList waitForLines(const QString &recordFile, int lines);

} // namespace desktoptest
