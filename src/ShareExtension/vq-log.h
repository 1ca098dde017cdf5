#pragma once

#include "Libs/LoggingCommon/logger.h"

#include <QFile>
#include <QString>
#include <QUrl>
#include <cstdio>
#include <memory>
#include <optional>

// The file logger of folvara-share, the only handler of its log hub. One line per message goes
// into "<identifier with _ for .>.log" in the log folder; the start of a run moves the last
// run's file to "-prev.log", so exactly one earlier run is kept. In debug mode (the setting
// "Debug") every line also goes, marked and timed, to standard error, with the filtered call
// stack for errors and warnings; "LogVerbose" writes every level to the file only. Without the
// settings, levels up to info (31) are written.
//
// The log folder is "<container>/folvara-share/Logs", where the container is the Folvara
// application's data folder (on this platform it stands in for the folder both programs share).
// Every file-system failure is silent: without a folder there is simply no file.
//
// Threads: log() is called on any thread and takes no lock; each line is one write call on a
// file opened unbuffered. setLogFolderPath(), reinitSharedObject() and resetSharedObject() run
// before logging starts or while no other thread logs.
class VqLog : public VqLogHandler
{
public:
    // The identifier whose dots become the log file's name.
    static inline const QString bundleIdentifier
        = QStringLiteral("de.vantrell.folvara.share-extension");

    VqLog();
    ~VqLog() override;

    static std::shared_ptr<VqLog> sharedObject();
    static void setSharedObject(std::shared_ptr<VqLog> log);
    static void setLogFolderPath(const QString &folder);
    static std::optional<QString> logFolderPath();
    static void reinitSharedObject();
    static void resetSharedObject();

    bool debug() const { return m_debug; }
    quint8 level() const { return m_level; }
    double startTime() const { return m_startTime; }
    void setScreenFile(std::FILE *file) { m_screenFile = file; }

    std::optional<QString> getLogFolder();
    QString pathOfCurrentLogFile();
    QString pathOfPreviousLogFile();
    std::optional<QByteArray> dataOfCurrentLogFile();
    std::optional<QByteArray> dataOfPreviousLogFile();
    void flush() override;
    void shutdown();
    void resetStartTime();
    void log(VqLogLevel level, const char *file, const char *function, int line,
             const std::optional<QString> &context, const QString &message,
             const QVariant &userInfo) override;

    // The six-character file label and the screen mark of a level; the "?" forms for a value
    // that is no named level.
    static QString levelLabel(quint8 level);
    static QString levelGlyph(quint8 level);
    // "[" context "]", else "[" the source file's folder "]" for a path of three components or
    // more, else "[*]".
    static QString tag(const std::optional<QString> &context, const char *file);

    // Whether a program is an extension: an "NSExtension" entry or the package type "XPC!",
    // else an identifier of three components or more whose last one contains "extension".
    struct BundleInfo
    {
        bool hasExtensionEntry = false;
        QString packageType;
        QString identifier;
    };
    static bool isAppExtension(const BundleInfo &bundle);

    // The data folder of the Folvara application, which the two programs share; none when the
    // system names none.
    static std::optional<QString> groupContainer();

private:
    void setup();
    void openLogFile();
    static std::optional<QString> groupContainerLogFolder();
    QString callerModulePrefix() const;

    bool m_debug = false;
    quint8 m_level = VqLogLevel_info;
    double m_startTime = 0;
    std::FILE *m_screenFile = stderr;
    std::unique_ptr<QFile> m_currentLogFile;
    std::optional<QString> m_currentLogFilePath;
};

// The logger of every log call in folvara-share: no context, the hub as handler. Its first use
// makes the shared VqLog, which opens (and rotates) the log file, and registers it with the hub.
const VqLogger &shareLog();
