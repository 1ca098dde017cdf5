/*
 * Checks which messages the logger sends to its file and which to the screen, how it builds a
 * line, how it keeps the log of the run before, and how a bundle is recognised as an extension.
 * The fixture points the logger at a fresh folder, stores the settings, makes the logger and sends
 * its screen output into a file; the tests then log and read both outputs back. Folder and
 * settings lie outside the single logger, so the fixture sets the one anew and clears the other
 * for each test. The bundle check needs none of this.
 */
#include "ShareExtension/vq-log.h"
#include "support/test-environment.h"

#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// A logger over a fresh folder with the two settings as given, writing its screen lines into
// a file of its own.
class ShareLog : public ::testing::Test
{
protected:
    ShareLog()
    {
        folder = testenv::makeTempFolder(QStringLiteral("logs"));
        VqLog::setLogFolderPath(folder);
    }
    ~ShareLog() override
    {
        QSettings().remove(QStringLiteral("Debug"));
        QSettings().remove(QStringLiteral("LogVerbose"));
        // Still null if the test never called makeLog().
        if (screen)
            std::fclose(screen);
    }

    std::unique_ptr<VqLog> makeLog(bool verbose, bool debug)
    {
        // Stored before the logger is constructed, so that it can find them from its first moment.
        QSettings().setValue(QStringLiteral("LogVerbose"), verbose);
        QSettings().setValue(QStringLiteral("Debug"), debug);
        auto log = std::make_unique<VqLog>();
        // An earlier logger writes to this file, so it must be gone before makeLog() is called
        // again. The tests see to that with a scope of its own for each logger.
        if (screen)
            std::fclose(screen);
        screenPath = folder + QStringLiteral("/screen.txt");
        // Opening with "w+" empties the file, so each logger starts with a blank screen.
        screen = std::fopen(qPrintable(screenPath), "w+");
        log->setScreenFile(screen);
        return log;
    }

    QByteArray screenText() const
    {
        // The lines may still sit in the stream's buffer, where the second handle below would not
        // see them. makeLog() must have run before.
        std::fflush(screen);
        QFile file(screenPath);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    // Logs from a fixed place without a context. The tag then comes from the path,
    // [ShareExtension], and the screen shows share-view-controller.cpp:7.
    static void logAt(VqLog &log, quint8 level, const QString &message)
    {
        log.log(level, "src/ShareExtension/share-view-controller.cpp", "f", 7, std::nullopt,
                message, {});
    }

    QString folder;
    QString screenPath;
    std::FILE *screen = nullptr;
};

} // namespace

TEST_F(ShareLog, SettingsChooseWhatGoesToTheFileAndTheScreen)
{
    // Each level has one more low bit set than the one before. Without settings the file takes
    // those up to 31; 63 and 127 need either setting, and the screen needs Debug.
    const quint8 levels[] = {1, 3, 7, 15, 31, 63, 127};
    struct Case
    {
        const char *what;
        bool verbose;
        bool debug;
        QList<quint8> inFile;
        bool onScreen;
    };
    const Case cases[] = {
        {"no settings", false, false, {1, 3, 7, 15, 31}, false},
        {"LogVerbose", true, false, {1, 3, 7, 15, 31, 63, 127}, false},
        {"Debug", false, true, {1, 3, 7, 15, 31, 63, 127}, true},
    };
    for (const Case &c : cases) {
        // All cases share one folder. A new logger begins with an empty current file, so lines of
        // the case before cannot be found in it.
        const auto log = makeLog(c.verbose, c.debug);
        for (const quint8 level : levels)
            logAt(*log, level, QStringLiteral("level ") + QString::number(level));
        const QByteArray file = *log->dataOfCurrentLogFile();
        const QByteArray onScreen = screenText();
        for (const quint8 level : levels) {
            // The line break belongs to the search: without it "level 1" would also be found in
            // "level 15" and "level 3" in "level 31".
            const QByteArray text = "level " + QByteArray::number(level) + '\n';
            EXPECT_EQ(file.contains(text), c.inFile.contains(level)) << c.what << " " << int(level);
            EXPECT_EQ(onScreen.contains(text), c.onScreen) << c.what << " " << int(level);
        }
    }
}

TEST_F(ShareLog, LinesCarryLabelDateAndTag)
{
    const auto log = makeLog(true, true);
    // The tag is the folder that holds the caller's file, here Ext. With only one folder in the
    // path, as in the next call, it becomes [*], and a context given by the caller takes its
    // place.
    log->log(VqLogLevel_info, "Sources/Ext/Main", "f", 1, std::nullopt, QStringLiteral("deep"), {});
    log->log(VqLogLevel_info, "Ext/Main", "f", 1, std::nullopt, QStringLiteral("shallow"), {});
    log->log(VqLogLevel_info, "Ext/Main", "f", 1, QStringLiteral("ctx"), QStringLiteral("given"),
             {});
    logAt(*log, 200, QStringLiteral("unnamed level"));
    const QStringList lines
        = QString::fromUtf8(*log->dataOfCurrentLogFile()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    // Captures label, tag and message. The time is checked for its form alone, since its value
    // changes with every run.
    const QRegularExpression shape(QStringLiteral(
        R"(^(I\|\*   |\?\|    ) \d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ (\[[^\]]+\]) (.+)$)"));
    const QStringList expected[] = {
        {QStringLiteral("I|*   "), QStringLiteral("[Ext]"), QStringLiteral("deep")},
        {QStringLiteral("I|*   "), QStringLiteral("[*]"), QStringLiteral("shallow")},
        {QStringLiteral("I|*   "), QStringLiteral("[ctx]"), QStringLiteral("given")},
        {QStringLiteral("?|    "), QStringLiteral("[ShareExtension]"),
         QStringLiteral("unnamed level")},
    };
    for (int n = 0; n < 4; ++n) {
        const QRegularExpressionMatch match = shape.match(lines[n]);
        ASSERT_TRUE(match.hasMatch()) << lines[n].toStdString();
        EXPECT_EQ(QStringList({match.captured(1), match.captured(2), match.captured(3)}),
                  expected[n]);
    }
    // The screen marks the thread, the level and the caller's place.
    const QString screen = QString::fromUtf8(screenText());
    EXPECT_TRUE(screen.contains(QString::fromUtf16(u"\u25FD\uFE0F \U0001F537 I|*    ")));
    // The place is the last part of the caller's path and the line number passed in.
    EXPECT_TRUE(screen.contains(QStringLiteral("[Ext] <Main:1> deep")));
}

TEST_F(ShareLog, ErrorsCarryTheCallStackOnTheScreenOnly)
{
    const auto log = makeLog(false, true);
    logAt(*log, VqLogLevel_error, QStringLiteral("broken"));
    logAt(*log, VqLogLevel_info, QStringLiteral("fine"));
    const QStringList screen = QString::fromUtf8(screenText()).split(u'\n', Qt::SkipEmptyParts);
    // At least the error, one frame and the closing message.
    ASSERT_GE(screen.size(), 3);
    EXPECT_TRUE(screen[0].endsWith(QStringLiteral("<share-view-controller.cpp:7> broken")));
    // The frames follow, indented, and none of the platform's libraries among them.
    EXPECT_TRUE(screen[1].startsWith(QStringLiteral("       #")));
    // Leaves out the first and the last line, which are the messages: of five lines, those at
    // index 1 to 3 are checked as frames.
    for (const QString &frame : screen.mid(1, screen.size() - 2)) {
        EXPECT_TRUE(frame.startsWith(QStringLiteral("       "))) << frame.toStdString();
        EXPECT_FALSE(frame.contains(QStringLiteral("libQt6Core"))) << frame.toStdString();
        EXPECT_FALSE(frame.contains(QStringLiteral("libc.so"))) << frame.toStdString();
    }
    EXPECT_TRUE(screen.last().endsWith(QStringLiteral("fine")));
    const QStringList file
        = QString::fromUtf8(*log->dataOfCurrentLogFile()).split(u'\n', Qt::SkipEmptyParts);
    // One line for each message, so the frames did not reach the file.
    EXPECT_EQ(file.size(), 2);
}

TEST_F(ShareLog, EachStartKeepsTheRunBeforeAsThePreviousLog)
{
    {
        // The inner block destroys this logger before the second one starts, as the end of a run
        // would.
        const auto first = makeLog(false, false);
        // In a fresh folder there is no earlier run, which shows as no value rather than as empty
        // data.
        EXPECT_FALSE(first->dataOfPreviousLogFile());
        logAt(*first, VqLogLevel_info, QStringLiteral("first run"));
    }
    const auto second = makeLog(false, false);
    EXPECT_TRUE(second->pathOfPreviousLogFile().endsWith(
        QStringLiteral("/de_vantrell_folvara_share-extension-prev.log")));
    ASSERT_TRUE(second->dataOfPreviousLogFile());
    EXPECT_TRUE(second->dataOfPreviousLogFile()->contains("first run"));
    // The new file exists but holds nothing yet, unlike the missing file of the next test.
    EXPECT_TRUE(second->dataOfCurrentLogFile()->isEmpty());
    logAt(*second, VqLogLevel_info, QStringLiteral("second run"));
    EXPECT_TRUE(second->dataOfCurrentLogFile()->contains("second run"));
    EXPECT_FALSE(second->dataOfCurrentLogFile()->contains("first run"));
}

TEST_F(ShareLog, WithoutAFolderThereIsNoFileAndNoFailure)
{
    // No folder can be created under /proc, whatever the user's rights, so the logger has to do
    // without its file.
    VqLog::setLogFolderPath(QStringLiteral("/proc/folvara-share/Logs"));
    const auto log = makeLog(false, false);
    logAt(*log, VqLogLevel_error, QStringLiteral("nowhere to go"));
    // Logging and flushing must both pass quietly when there is nothing to write to.
    log->flush();
    EXPECT_FALSE(log->dataOfCurrentLogFile());
    EXPECT_FALSE(QFile::exists(log->pathOfCurrentLogFile()));
}

TEST(ShareLogBundle, ExtensionsAreKnownByTheirBundle)
{
    struct Case
    {
        VqLog::BundleInfo bundle;
        bool extension;
    };
    // One sign is enough: the flag, the value "XPC!" or an identifier such as the two that name a
    // share extension. The word "extension" alone, with or without a prefix, does not count, nor
    // does an empty bundle.
    const Case cases[] = {
        {{true, {}, QStringLiteral("a.b.viewer")}, true},
        {{false, QStringLiteral("XPC!"), QStringLiteral("a.b.viewer")}, true},
        {{false, {}, QStringLiteral("a.b.share-extension")}, true},
        {{false, {}, QStringLiteral("a.b.ShareExtension")}, true},
        {{false, {}, QStringLiteral("a.b.viewer")}, false},
        {{false, {}, QStringLiteral("b.extension")}, false},
        {{false, {}, QStringLiteral("extension")}, false},
        {{false, {}, {}}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VqLog::isAppExtension(c.bundle), c.extension)
            << c.bundle.identifier.toStdString();
}
