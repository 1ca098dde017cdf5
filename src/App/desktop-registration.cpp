/*
 * Puts the program's desktop entries and icon into a user's data folder and tells the desktop's
 * tools about them. registerForUser takes a set of places, normally those from currentPlaces, and
 * first looks for a reason to do nothing. Otherwise it fills the entry templates through
 * entryForProgram, writes the results and then runs the tools. That order matters: the tools work
 * on the written files, and the URL schemes are read back from the entry just written.
 */
#include "App/desktop-registration.h"

#include "Libs/LoggingCommon/logger.h"
#include "Platform/Files/atomic-write.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

const QString iconResource = QStringLiteral(":/Desktop/folvara.svg");

QString entryFolder(const QString &dataFolder)
{
    return dataFolder + QStringLiteral("/applications");
}

// A path as one argument of an Exec line: quoted, with the characters that the quotes do not
// protect escaped, then escaped once more as the entry's string value.
QString execArgument(const QString &path)
{
    // Two layers of escaping: /opt/a$b becomes /opt/a\$b in the loop, and the final replace
    // doubles that backslash, giving "/opt/a\\$b" with its quotes. The loop has to come first, or
    // the backslashes it adds would stay single.
    QString quoted;
    for (const QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    QString argument = QStringLiteral("\"") + quoted + u'"';
    return argument.replace(u'\\', QStringLiteral("\\\\"));
}

// The value of `key` in the entry's main group; empty without one.
QString entryValue(const QString &file, const QString &key)
{
    QFile entry(file);
    if (!entry.open(QIODevice::ReadOnly))
        return {};
    // The equals sign is part of the prefix, so a longer key with the same start does not match.
    // Group headings are not looked at: the first matching line wins.
    const QByteArray prefix = key.toUtf8() + '=';
    for (const QByteArray &line : entry.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return QString::fromUtf8(line.mid(prefix.size())).trimmed();
    }
    return {};
}

// Runs a desktop tool when it is there; a missing or failing one only costs the feature.
void runTool(const QString &name, const QStringList &arguments)
{
    const QString program = QStandardPaths::findExecutable(name);
    if (program.isEmpty()) {
        vqLog().info(QStringLiteral("#desktop ") + name + QStringLiteral(" is not installed"));
        return;
    }
    QProcess tool;
    tool.start(program, arguments);
    // Blocks for up to ten seconds. A tool that could not be started fails the first test; exit
    // status and code mean something only after it has finished.
    if (!tool.waitForFinished(10000) || tool.exitStatus() != QProcess::NormalExit
        || tool.exitCode() != 0) {
        tool.kill();
        vqLog().warning(QStringLiteral("#desktop ") + name + QStringLiteral(" failed: ")
                        + QString::fromLocal8Bit(tool.readAllStandardError()).trimmed());
    }
}

} // namespace

DesktopRegistration::Places DesktopRegistration::currentPlaces()
{
    Places places;
    places.dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (places.dataHome.isEmpty())
        places.dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    // An empty part, as in /a::/b, would otherwise make registerForUser look in /applications.
    places.dataDirs = dirs.split(u':', Qt::SkipEmptyParts);
    places.programFolder = QCoreApplication::applicationDirPath();
    return places;
}

QByteArray DesktopRegistration::entryForProgram(const QString &name, const QString &program)
{
    QFile resource(QStringLiteral(":/Desktop/") + name);
    if (!resource.open(QIODevice::ReadOnly))
        return {};
    QByteArrayList lines;
    for (const QByteArray &line : resource.readAll().split('\n')) {
        if (!line.startsWith("Exec=")) {
            lines.append(line);
            continue;
        }
        // Everything from the first space on is kept as arguments, so Exec=prog %U becomes
        // Exec="/opt/x/prog" %U. The template's own command must therefore hold no space.
        const qsizetype space = line.indexOf(' ');
        lines.append("Exec=" + execArgument(program).toUtf8()
                     + (space < 0 ? QByteArray() : line.mid(space)));
        // TryExec is a bare path, not a command line, so it gets the string escaping but no
        // quotes.
        lines.append("TryExec=" + QString(program).replace(u'\\', QStringLiteral("\\\\")).toUtf8());
    }
    return lines.join('\n');
}

bool DesktopRegistration::registerForUser(const Places &places)
{
    for (const QString &folder : places.dataDirs) {
        if (QFileInfo::exists(entryFolder(folder) + u'/' + applicationEntry))
            return false;
    }
    const QString applications = entryFolder(places.dataHome);
    const QString userEntry = applications + u'/' + applicationEntry;
    const QFileInfo registered(entryValue(userEntry, QStringLiteral("TryExec")));
    // An existing entry without TryExec is left alone. One whose program is gone, say because its
    // folder was moved, is written anew with the present path.
    if (QFileInfo::exists(userEntry)
        && (registered.filePath().isEmpty() || (registered.isFile() && registered.isExecutable())))
        return false;

    vqLog().info(QStringLiteral("#desktop Registering the desktop entries in ") + applications);
    platform::AtomicWriteOptions options;
    options.createParentFolders = true;
    const std::pair<QString, QString> entries[] = {
        {applicationEntry, QStringLiteral("folvara")},
        {shareEntry, QStringLiteral("folvara-share")},
    };
    for (const auto &[name, program] : entries)
        platform::writeFileAtomically(applications + u'/' + name,
                                      entryForProgram(name, places.programFolder + u'/' + program),
                                      options);
    QFile icon(iconResource);
    if (!icon.open(QIODevice::ReadOnly))
        return true;
    platform::writeFileAtomically(places.dataHome
                                      + QStringLiteral("/icons/hicolor/scalable/apps/folvara.svg"),
                                  icon.readAll(), options);

    runTool(QStringLiteral("update-desktop-database"), {applications});
    QStringList schemes {QStringLiteral("default"), applicationEntry};
    // Only URL schemes are claimed: of application/pdf;x-scheme-handler/abc; just the middle part
    // passes, so file types keep their handler and the empty last part drops out.
    for (const QString &type : entryValue(userEntry, QStringLiteral("MimeType")).split(u';')) {
        if (type.startsWith(u"x-scheme-handler/"))
            schemes.append(type);
    }
    runTool(QStringLiteral("xdg-mime"), schemes);
    return true;
}
