/*
 * Writes a shell script and a desktop entry that launches it, then polls the file in which the
 * script records its arguments. Both go under XDG_DATA_HOME, read afresh on each call; unset, the
 * folder becomes "/applications". That record file alone links the launched process to the waiting
 * test.
 */
#include "support/desktop-entries.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

namespace desktoptest {

namespace {

void write(const QString &path, const QByteArray &text)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text);
}

} // namespace

QString applicationsFolder()
{
    return QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/applications");
}

void installRecordingApplication(const QString &id, const QString &name, const QString &icon,
                                 const QString &recordFile)
{
    QDir().mkpath(applicationsFolder());
    const QString program = applicationsFolder() + QStringLiteral("/") + id + QStringLiteral(".sh");
    write(program,
          "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"" + recordFile.toUtf8()
              + "\"; done\n");
    // Exec names the script itself, so it needs the execute bit, which a newly written file lacks.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QByteArray entry = "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\n";
    if (!icon.isEmpty())
        entry += "Icon=" + icon.toUtf8() + "\n";
    // %U passes all URLs to one launch, so two URLs record two lines.
    entry += "Exec=" + program.toUtf8() + " %U\n";
    write(applicationsFolder() + QStringLiteral("/") + id + QStringLiteral(".desktop"), entry);
}

QStringList waitForLines(const QString &recordFile, int lines)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        QFile file(recordFile);
        if (file.open(QIODevice::ReadOnly)) {
            // Skipping empty parts keeps the final newline from counting: "a\nb\n" gives 2 lines,
            // not 3.
            const QStringList got
                = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
            if (got.size() >= lines)
                return got;
        }
        QThread::msleep(20);
    }
    return {};
}

} // namespace desktoptest
