#include "App/desktop-registration.h"
#include "Platform/Files/atomic-write.h"
#include "Platform/Files/file-io.h"
#include "Platform/Foundation/ut-type.h"
#include "support/test-environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeDatabase>
#include <QProcess>
#include <gtest/gtest.h>

// The desktop entries as a desktop sees them: installed by `cmake --install`, registered for
// the user by the first start, checked by the desktop's own validator.

namespace {

struct ToolRun
{
    int exitCode = -1;
    QString output;
};

ToolRun runTool(const QString &program, const QStringList &arguments)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(program, arguments);
    if (!tool.waitForFinished(60000)) {
        tool.kill();
        tool.waitForFinished();
        return {};
    }
    return {tool.exitCode(), QString::fromLocal8Bit(tool.readAll()).trimmed()};
}

// The entry's list value of `key`, without the empty item after the last ";".
QStringList entryList(const QString &file, const QString &key)
{
    for (const QByteArray &line : platform::readFile(file).split('\n')) {
        if (line.startsWith(key.toUtf8() + '='))
            return QString::fromUtf8(line.mid(key.size() + 1)).split(u';', Qt::SkipEmptyParts);
    }
    return {};
}

const QString sourceEntries = QStringLiteral(FOLVARA_DESKTOP_DIR);

void expectValid(const QString &entry)
{
    const ToolRun check = runTool(QStringLiteral("desktop-file-validate"), {entry});
    EXPECT_EQ(check.exitCode, 0) << entry.toStdString() << ": " << check.output.toStdString();
    EXPECT_TRUE(check.output.isEmpty()) << check.output.toStdString();
}

} // namespace

TEST(DesktopEntries, InstallPutsValidEntriesAndEveryIconSizeIntoThePrefix)
{
    const QString prefix = testenv::makeTempFolder();
    const ToolRun install
        = runTool(QStringLiteral(FOLVARA_CMAKE_COMMAND),
                  {"--install", FOLVARA_BUILD_DIR, "--prefix", prefix, "--component", "desktop"});
    ASSERT_EQ(install.exitCode, 0) << install.output.toStdString();
    for (const QString &name :
         {DesktopRegistration::applicationEntry, DesktopRegistration::shareEntry}) {
        const QString entry = prefix + "/share/applications/" + name;
        ASSERT_TRUE(QFileInfo::exists(entry)) << name.toStdString();
        expectValid(entry);
        EXPECT_EQ(entryList(entry, "Icon"), QStringList {"folvara"});
    }
    const QString icons = prefix + "/share/icons/hicolor";
    EXPECT_TRUE(QFileInfo::exists(icons + "/scalable/apps/folvara.svg"));
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QImage icon(QStringLiteral("%1/%2x%2/apps/folvara.png").arg(icons).arg(size));
        EXPECT_EQ(icon.size(), QSize(size, size)) << size;
    }
}

// Each kind of file the import takes, made here, is offered to both programs by its type, and
// each type they claim is one the import takes.
TEST(DesktopEntries, EveryImportableFileIsOffered)
{
    const QString folder = testenv::makeTempFolder();
    QStringList files {QStringLiteral(FOLVARA_FIXTURES_DIR "/pdf/text.pdf"),
                       QStringLiteral(FOLVARA_FIXTURES_DIR "/einvoice/EN16931_Einfach.cii.xml")};
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::white);
    // Qt reads GIF but does not write it: a 1×1 GIF as bytes.
    QFile gif(folder + "/scan.gif");
    ASSERT_TRUE(gif.open(QIODevice::WriteOnly));
    gif.write(
        QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw=="));
    files.append(gif.fileName());
    for (const char *format : {"png", "jpg", "tiff", "webp", "bmp"}) {
        const QString file = folder + "/scan." + QString::fromLatin1(format);
        if (image.save(file, format))
            files.append(file);
        else
            ADD_FAILURE() << "cannot write " << format;
    }
    const std::pair<const char *, QByteArray> texts[] = {
        {"mail.eml", "From: a@example.com\r\nSubject: s\r\n\r\ntext\r\n"},
        {"page.html", "<!DOCTYPE html><html><body><p>receipt</p></body></html>"},
        {"documents.json", R"({"type": "documents", "items": []})"},
    };
    for (const auto &[name, bytes] : texts) {
        QFile file(folder + u'/' + QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        files.append(file.fileName());
    }
    for (const QString &name :
         {DesktopRegistration::applicationEntry, DesktopRegistration::shareEntry}) {
        const QStringList types = entryList(sourceEntries + u'/' + name, "MimeType");
        for (const QString &file : files) {
            const QMimeType type = QMimeDatabase().mimeTypeForFile(file);
            EXPECT_TRUE(types.contains(type.name()))
                << name.toStdString() << " misses " << type.name().toStdString() << " of "
                << file.toStdString();
        }
        for (const QString &type : types) {
            if (type.startsWith("x-scheme-handler/"))
                continue;
            const std::optional<platform::UTType> uti = platform::UTType::fromMIMEType(type);
            const platform::UTType taken[] = {
                platform::UTType::pdf(), platform::UTType::image(),        platform::UTType::html(),
                platform::UTType::xml(), platform::UTType::emailMessage(), platform::UTType::json(),
            };
            const bool importable = uti
                && std::any_of(std::begin(taken), std::end(taken),
                               [&](const platform::UTType &each) { return uti->conforms(each); });
            EXPECT_TRUE(importable) << type.toStdString();
        }
    }
}

// A start that nothing installed registers the entries for the user, naming this program, and
// makes Folvara the handler of its URL schemes; later starts leave them, an installed entry
// wins, and a registration whose program has gone is made again.
TEST(DesktopEntries, FirstStartRegistersTheEntriesForTheUser)
{
    const QString dataHome = testenv::makeTempFolder() + "/data";
    // xdg-mime reads and writes the user's folders from the environment.
    qputenv("XDG_DATA_HOME", dataHome.toLocal8Bit());
    const QString systemData = testenv::makeTempFolder();
    const QString program = QFileInfo(QStringLiteral(FOLVARA_PROGRAM_PATH)).absoluteFilePath();
    DesktopRegistration::Places places {dataHome, {systemData}, QFileInfo(program).absolutePath()};

    ASSERT_TRUE(DesktopRegistration::registerForUser(places));
    const QString applications = dataHome + "/applications/";
    for (const QString &name :
         {DesktopRegistration::applicationEntry, DesktopRegistration::shareEntry}) {
        SCOPED_TRACE(name.toStdString());
        expectValid(applications + name);
        const QStringList exec = entryList(applications + name, "Exec");
        ASSERT_EQ(exec.size(), 1);
        EXPECT_TRUE(exec.first().startsWith('"' + QFileInfo(program).absolutePath() + "/folvara"))
            << exec.first().toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(dataHome + "/icons/hicolor/scalable/apps/folvara.svg"));
    EXPECT_TRUE(QFileInfo::exists(applications + "mimeinfo.cache"));
    for (const char *scheme : {"folvara", "folvara-space", "folvara2", "folvara-sync"}) {
        const ToolRun query = runTool(
            QStringLiteral("xdg-mime"),
            {"query", "default", QStringLiteral("x-scheme-handler/") + QLatin1String(scheme)});
        EXPECT_EQ(query.output, DesktopRegistration::applicationEntry) << scheme;
    }

    EXPECT_FALSE(DesktopRegistration::registerForUser(places));

    // Registered from a build folder that has since gone: made again for this program.
    const QString entry = applications + DesktopRegistration::applicationEntry;
    QByteArray moved = platform::readFile(entry);
    moved.replace(QFileInfo(program).absolutePath().toUtf8(), "/gone/build");
    platform::writeFileAtomically(entry, moved);
    EXPECT_TRUE(DesktopRegistration::registerForUser(places));
    EXPECT_FALSE(platform::readFile(entry).contains("/gone/build"));

    // A package's entry: nothing of the user's is written.
    QDir().mkpath(systemData + "/applications");
    QFile::copy(sourceEntries + "/folvara.desktop", systemData + "/applications/folvara.desktop");
    places.dataHome = testenv::makeTempFolder();
    EXPECT_FALSE(DesktopRegistration::registerForUser(places));
    EXPECT_FALSE(QFileInfo::exists(places.dataHome + "/applications"));
}

// scripts/run builds the two programs (with what they link and carry), not the tests and
// benchmarks, and then starts the program with its arguments.
TEST(DesktopEntries, RunScriptBuildsOnlyWhatTheProgramNeeds)
{
    // A cmake that notes its arguments stands in for the build.
    const QString bin = testenv::makeTempFolder();
    const QString record = bin + "/cmake-calls";
    {
        QFile fake(bin + "/cmake");
        ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
        fake.write("#!/bin/sh\necho \"$@\" >> '" + record.toUtf8() + "'\n");
        fake.setPermissions(fake.permissions() | QFileDevice::ExeOwner);
    }
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PATH", bin + u':' + environment.value("PATH"));
    environment.insert("BUILD_DIR", QStringLiteral(FOLVARA_BUILD_DIR));
    environment.remove("TARGETS");
    run.setProcessEnvironment(environment);
    run.start(QStringLiteral(FOLVARA_DESKTOP_DIR "/../../scripts/run"), {"--version"});
    ASSERT_TRUE(run.waitForFinished(120000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    EXPECT_TRUE(run.readAllStandardOutput().startsWith("Folvara "));
    const QStringList calls
        = QString::fromUtf8(platform::readFile(record)).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(calls.size(), 2) << calls.join(" | ").toStdString();
    QStringList targets;
    const QStringList words = calls.at(1).split(u' ');
    for (qsizetype n = 0; n + 1 < words.size(); ++n) {
        if (words.at(n) == u"--target")
            targets.append(words.at(n + 1));
    }
    EXPECT_EQ(targets, (QStringList {"folvara", "folvara-share"})) << calls.at(1).toStdString();
}
