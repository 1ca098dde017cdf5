// folvara-share as the desktop starts it: a process with its attachments as arguments, beside
// a stand-in "folvara" that records what it was started with.
#include "Platform/Archive/property-list.h"
#include "support/test-environment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Twenty-four bytes, far below the 200-byte file limit of the last test. Some tests append a
// letter or a word to it, so that attachments of the same name can be told apart by their
// contents.
const QByteArray pdf("%PDF-1.4\n% shared\n%%EOF\n");
// Opens with header lines. One case shares it as a file called just "message" and expects
// message.eml, so the name gives no extension to go by there.
const QByteArray mail("Return-Path: <shop@example.com>\nFrom: shop@example.com\n"
                      "Subject: Your bill\n\nThank you.\n");

// Encodes the picture into a temporary file and reads it back, so that the copy in a package can
// be compared with it byte for byte.
QByteArray pngBytes()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString path = testenv::makeTempFolder(QStringLiteral("png")) + QStringLiteral("/p.png");
    image.save(path, "PNG");
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Returns the path so that a call can stand right inside an argument list. Missing parent folders
// are made, and a file already at the path is replaced, as happens to a/x.pdf, which two cases
// write.
QString write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// A file that cannot be opened gives an empty array. run() relies on that: without a record of
// starts openedWith stays empty, and without Info.plist so does info.
QByteArray read(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// A named pipe that hands `bytes` to the first reader; its writer gives up after a while.
class Pipe
{
public:
    // Returns at once although nobody reads yet, because opening and writing happen on the thread.
    // That lets a test set up two pipes and then block in run().
    Pipe(const QString &path, QByteArray bytes) : m_path(path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        ::mkfifo(QFile::encodeName(path).constData(), 0600);
        // The thread owns its copies of the path and the bytes and touches no member, so it needs
        // no lock.
        m_writer = std::thread([path = QFile::encodeName(path), bytes = std::move(bytes)] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            int fd = -1;
            while (fd < 0 && std::chrono::steady_clock::now() < deadline) {
                // Opening a pipe for writing without blocking fails as long as no reader has it
                // open. The loop therefore tries again every 5 ms; a blocking open would hang for
                // good if the program never came to read.
                fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
                if (fd < 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (fd < 0)
                return;
            ::fcntl(fd, F_SETFL, 0);
            // The descriptor is set back to blocking first, so the write waits for room in the
            // pipe. The close after it is what gives the reader its end of file.
            [[maybe_unused]] const ssize_t written
                = ::write(fd, bytes.constData(), size_t(bytes.size()));
            ::close(fd);
        });
    }
    // A std::thread that is still joinable when destroyed ends the whole process. If no reader
    // ever came, this waits until the writer's 20 seconds are over.
    ~Pipe() { m_writer.join(); }
    const QString &path() const { return m_path; }

private:
    QString m_path;
    std::thread m_writer;
};

// One run of folvara-share in a home of its own.
struct ShareRun
{
    int exitCode = -1;
    QByteArray errors;
    QStringList openedWith; // the arguments of each start of "folvara"
    // The first package found in the run's cache, empty when none was made.
    QString package;
    QVariantMap info; // Info.plist, empty when there is none
    // Contents by file name. The map sorts its keys, and '-' comes before '.', so scan-1.pdf
    // stands ahead of scan.pdf in keys().
    QMap<QString, QByteArray> files; // Files/
    QByteArray log;
};

class ShareProgram : public ::testing::Test
{
protected:
    ShareProgram() : root(testenv::makeTempFolder(QStringLiteral("share")))
    {
        bin = root + QStringLiteral("/bin");
        QDir().mkpath(bin);
        // Copied, so that the program's "beside me" is this folder.
        QFile::copy(QStringLiteral(FOLVARA_SHARE_PATH), bin + QStringLiteral("/folvara-share"));
    }

    void installApplication()
    {
        // The script adds one line for each start, with its arguments joined by spaces. A list
        // holding just the package path thus shows both a single start and a single argument.
        write(bin + QStringLiteral("/folvara"),
              "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + QFile::encodeName(root) + "/opened'\n");
        QFile::setPermissions(bin + QStringLiteral("/folvara"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Runs the program to its end and then gathers what it left behind: exit code, error output,
    // recorded starts, package and log. The default limit means that no limit is set.
    ShareRun run(const QStringList &arguments, rlim_t fileSizeLimit = RLIM_INFINITY)
    {
        // A new home for every run, home-1 first, so the search below cannot pick up the package
        // or log of an earlier case.
        const QString home = root + QStringLiteral("/home-") + QString::number(++runs);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(root);
        // Runs in the child before the program is loaded, so the limit never touches the test
        // process. Exceeding it normally kills a process with SIGXFSZ; ignored, which lasts across
        // the exec, the signal gives way to a failed write that the program can report.
        process.setChildProcessModifier([fileSizeLimit] {
            if (fileSizeLimit == RLIM_INFINITY)
                return;
            ::signal(SIGXFSZ, SIG_IGN);
            // Soft and hard limit are the same, so an unprivileged program cannot raise its own
            // again.
            const rlimit limit {fileSizeLimit, fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
        process.start(bin + QStringLiteral("/folvara-share"),
                      QStringList {QStringLiteral("--post")} + arguments);
        process.waitForFinished(60000);
        ShareRun result;
        result.exitCode = process.exitCode();
        result.errors = process.readAllStandardError();
        // The stand-in runs detached; give it a moment to write.
        for (int n = 0; n < 100 && !QFile::exists(root + QStringLiteral("/opened")); ++n) {
            // After a failed run no start is expected, so there is no waiting. Otherwise the loop
            // allows 100 times 20 ms, about two seconds.
            if (result.exitCode != 0)
                break;
            QThread::msleep(20);
        }
        const QByteArray opened = read(root + QStringLiteral("/opened"));
        // The record belongs to the root, not to the home. Left in place, it would end the next
        // run's wait at once and add an old line to its result.
        QFile::remove(root + QStringLiteral("/opened"));
        result.openedWith = QString::fromUtf8(opened).split(u'\n', Qt::SkipEmptyParts);
        QDirIterator packages(home + QStringLiteral("/cache"),
                              {QStringLiteral("*.folvara-package")}, QDir::Dirs,
                              QDirIterator::Subdirectories);
        if (packages.hasNext())
            result.package = packages.next();
        if (!result.package.isEmpty()) {
            const QByteArray info = read(result.package + QStringLiteral("/Info.plist"));
            if (!info.isEmpty())
                result.info = platform::propertyListFromData(info).toMap();
            const QDir files(result.package + QStringLiteral("/Files"));
            for (const QString &name : files.entryList(QDir::Files))
                result.files.insert(name, read(files.filePath(name)));
        }
        QDirIterator logs(home + QStringLiteral("/data"), {QStringLiteral("*.log")}, QDir::Files,
                          QDirIterator::Subdirectories);
        if (logs.hasNext())
            result.log = read(logs.next());
        return result;
    }

    QString root;
    QString bin;
    int runs = 0;
};

using Items = QList<std::pair<QString, QString>>; // identifier, extension

// A key that is missing reads as an empty string and so equals the QString() in the expected
// items.
Items itemsOf(const ShareRun &run)
{
    Items items;
    for (const QVariant &item : run.info.value(QStringLiteral("items")).toList()) {
        const QVariantMap map = item.toMap();
        items.append({map.value(QStringLiteral("identifier")).toString(),
                      map.value(QStringLiteral("extension")).toString()});
    }
    return items;
}

} // namespace

TEST_F(ShareProgram, PacksWhatIsSharedAndOpensFolvaraWithIt)
{
    installApplication();
    const QString a = root + QStringLiteral("/a");
    const QString b = root + QStringLiteral("/b");
    const QString c = root + QStringLiteral("/c");
    const QByteArray png = pngBytes();
    struct Case
    {
        // Names the case in failure messages and also picks out the one whose files are compared
        // differently.
        const char *what;
        QStringList arguments;
        QMap<QString, QByteArray> files;
        Items items;
        QStringList urls;
        QString note;
    };
    const QStringList noNote;
    const QStringList note {QStringLiteral("--note"), QStringLiteral("March")};
    // The attachments are written while this table is built, so all of them exist before the first
    // run. Items and contents are counted apart: the address given twice makes two items but one
    // entry in urls, and notes.txt makes an item with neither identifier nor extension and no
    // file. The standard note appears only without --note; an empty --note stays empty.
    const Case cases[] = {
        {"one PDF",
         note + QStringList {write(a + QStringLiteral("/invoice.pdf"), pdf)},
         {{QStringLiteral("invoice.pdf"), pdf}},
         {{QStringLiteral("com.adobe.pdf"), QStringLiteral("pdf")}},
         {},
         QStringLiteral("March")},
        {"an image",
         note + QStringList {write(a + QStringLiteral("/photo.png"), png)},
         {{QStringLiteral("photo.png"), png}},
         {{QStringLiteral("public.png"), QStringLiteral("png")}},
         {},
         QStringLiteral("March")},
        {"mail files",
         note
             + QStringList {write(a + QStringLiteral("/bill.eml"), mail),
                            write(a + QStringLiteral("/bill.emlx"), mail)},
         {{QStringLiteral("bill.eml"), mail}, {QStringLiteral("bill.emlx"), mail}},
         {{QStringLiteral("com.apple.mail.email"), QStringLiteral("eml")},
          {QStringLiteral("com.apple.mail.emlx"), QStringLiteral("emlx")}},
         {},
         QStringLiteral("March")},
        {"a mail without extension",
         note + QStringList {write(a + QStringLiteral("/message"), mail)},
         {{QStringLiteral("message.eml"), mail}},
         {{QStringLiteral("com.apple.mail.email"), QStringLiteral("eml")}},
         {},
         QStringLiteral("March")},
        {"the same name from three folders",
         note
             + QStringList {write(a + QStringLiteral("/scan.pdf"), pdf + "a"),
                            write(b + QStringLiteral("/scan.pdf"), pdf + "b"),
                            write(c + QStringLiteral("/scan.pdf"), pdf + "c")},
         {}, // checked below: the three contents under three names
         {{QStringLiteral("com.adobe.pdf"), QStringLiteral("pdf")},
          {QStringLiteral("com.adobe.pdf"), QStringLiteral("pdf")},
          {QStringLiteral("com.adobe.pdf"), QStringLiteral("pdf")}},
         {},
         QStringLiteral("March")},
        {"a web address twice",
         note
             + QStringList {QStringLiteral("https://example.com/bill?id=1"),
                            QStringLiteral("https://example.com/bill?id=1")},
         {},
         {{QStringLiteral("public.url"), QString()}, {QStringLiteral("public.url"), QString()}},
         {QStringLiteral("https://example.com/bill?id=1")},
         QStringLiteral("March")},
        {"a type without a rule",
         note + QStringList {write(a + QStringLiteral("/notes.txt"), "x")},
         {},
         {{QString(), QString()}},
         {},
         QStringLiteral("March")},
        {"no text",
         {write(a + QStringLiteral("/x.pdf"), pdf)},
         {{QStringLiteral("x.pdf"), pdf}},
         {{QStringLiteral("com.adobe.pdf"), QStringLiteral("pdf")}},
         {},
         QStringLiteral("Import via Share Dialog")},
        {"an empty text",
         QStringList {QStringLiteral("--note"), QString(),
                      write(a + QStringLiteral("/x.pdf"), pdf)},
         {{QStringLiteral("x.pdf"), pdf}},
         {{QStringLiteral("com.adobe.pdf"), QStringLiteral("pdf")}},
         {},
         QString()},
        {"no attachments", note, {}, {}, {}, QStringLiteral("March")},
    };
    for (const Case &c : cases) {
        const ShareRun result = run(c.arguments);
        EXPECT_EQ(result.exitCode, 0) << c.what << result.errors.constData();
        // The checks that follow read inside the package, so the test stops here without one.
        ASSERT_FALSE(result.package.isEmpty()) << c.what;
        EXPECT_EQ(result.openedWith, QStringList {result.package}) << c.what;
        EXPECT_TRUE(QFileInfo(result.package + QStringLiteral("/Files")).isDir()) << c.what;
        EXPECT_EQ(itemsOf(result), c.items) << c.what;
        EXPECT_EQ(result.info.value(QStringLiteral("urls")).toStringList(), c.urls) << c.what;
        EXPECT_EQ(result.info.value(QStringLiteral("note")).toString(), c.note) << c.what;
        // toString() gives an empty string for a missing note too. The type tells the empty note
        // that was asked for from none at all.
        EXPECT_TRUE(result.info.value(QStringLiteral("note")).typeId() == QMetaType::QString)
            << c.what;
        if (QByteArray(c.what) == "the same name from three folders") {
            EXPECT_EQ(result.files.keys(),
                      QStringList({QStringLiteral("scan-1.pdf"), QStringLiteral("scan-2.pdf"),
                                   QStringLiteral("scan.pdf")}));
            // Which folder's scan gets which name is left open. Sorting the contents shows that
            // all three arrived and that none overwrote another.
            QList<QByteArray> contents = result.files.values();
            std::sort(contents.begin(), contents.end());
            EXPECT_EQ(contents, QList<QByteArray>({pdf + "a", pdf + "b", pdf + "c"}));
        } else {
            EXPECT_EQ(result.files, c.files) << c.what;
        }
    }
}

TEST_F(ShareProgram, WhatCannotBeCopiedIsWrittenUnderItsOwnRawName)
{
    installApplication();
    // A pipe is no file a copy can take; it is read instead. Two of the same name stay two.
    Pipe first(root + QStringLiteral("/a/scan.pdf"), pdf + "first");
    // Both pipes outlive run(), so their writers are ready whenever the program opens them.
    Pipe second(root + QStringLiteral("/b/scan.pdf"), pdf + "second");
    const ShareRun result = run({first.path(), second.path()});
    EXPECT_EQ(result.exitCode, 0) << result.errors.constData();
    EXPECT_EQ(result.files.keys(),
              QStringList({QStringLiteral("scan-1.raw"), QStringLiteral("scan.raw")}));
    QList<QByteArray> contents = result.files.values();
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, QList<QByteArray>({pdf + "first", pdf + "second"}));
    // The log must show both steps, the copy that failed and the fallback. "Files/scan" is the
    // common start of scan.raw and scan-1.raw, so either name satisfies it.
    EXPECT_TRUE(result.log.contains("Error copying file: "));
    EXPECT_TRUE(result.log.contains("Wrote raw data to Files/scan"));
}

TEST_F(ShareProgram, WithoutFolvaraThePackageStaysAndTheErrorIsLogged)
{
    const ShareRun result = run({write(root + QStringLiteral("/a/x.pdf"), pdf)});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(result.openedWith.isEmpty());
    ASSERT_FALSE(result.package.isEmpty());
    EXPECT_EQ(result.files.keys(), QStringList {QStringLiteral("x.pdf")});
    // The description is complete even though the hand-over failed, so the package left behind is
    // a whole one.
    EXPECT_FALSE(result.info.isEmpty());
    EXPECT_TRUE(
        result.log.contains("Failed to find application with bundle ID: de.vantrell.folvara"));
    // The error output names the package, which tells the user where the shared files are.
    EXPECT_TRUE(result.errors.contains(QFile::encodeName(result.package)));
}

TEST_F(ShareProgram, APackageThatCannotBeDescribedIsNotOpened)
{
    installApplication();
    // Files of this process may hold 200 bytes: the attachment fits, its description does not.
    const ShareRun result = run({write(root + QStringLiteral("/a/x.pdf"), pdf)}, 200);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(result.openedWith.isEmpty());
    ASSERT_FALSE(result.package.isEmpty());
    // No shortened description may stay behind under the final name either.
    EXPECT_FALSE(QFile::exists(result.package + QStringLiteral("/Info.plist")));
    EXPECT_TRUE(result.errors.contains("could not be handed to Folvara"))
        << result.errors.constData();
}
