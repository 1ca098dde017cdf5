/*
 * Turns log messages into text lines for a log file and, in debug mode, for a screen stream as
 * well. The first call of shareLog() creates the shared VqLog and registers it with the hub. Its
 * constructor reads the settings, settles the log folder and moves the last file aside before
 * opening a fresh one. From then on log() filters by level and formats each message separately for
 * the two outputs. The chosen folder is kept per process, not per object, so an override has to
 * come before the first VqLog is constructed.
 */
#include "ShareExtension/vq-log.h"

#include "Platform/Foundation/qeb-log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <unistd.h>

namespace {

struct LevelMarks
{
    quint8 level;
    const char *label;
    const char16_t *emoji;
};

// Matched by exact level, so the order of rows is free, and a value between two named levels gets
// the "?" forms instead of a neighbour's marks. Every label is six characters wide to keep the
// text after it aligned.
constexpr LevelMarks levelMarks[] = {
    {VqLogLevel_error, "E|*** ", u"\U0001F6D1"},
    {VqLogLevel_warning, "W|**  ", u"\U0001F536"},
    {VqLogLevel_userWarn, "U|**  ", u"\U0001F536"},
    {VqLogLevel_user, "U|*   ", u"\U0001F575\U0001F3FB\u200D\u2640\uFE0F"},
    {VqLogLevel_info, "I|*   ", u"\U0001F537"},
    {VqLogLevel_timer, "T|    ", u"\u23F1"},
    {VqLogLevel_debug, "D|    ", u"\u25FE\uFE0F"},
};
constexpr const char *unknownLabel = "?|    ";
constexpr const char16_t *unknownEmoji = u"\u25FD\uFE0F";

// Frames of the platform's own libraries, which say nothing about where a message came from.
constexpr const char *foreignFrames[] = {
    "libQt6Core", "libQt6Gui", "libQt6Widgets", "libc.so", "ld-linux", "libstdc++", "libgcc_s",
};

const LevelMarks *marksOf(quint8 level)
{
    for (const LevelMarks &marks : levelMarks) {
        if (marks.level == level)
            return &marks;
    }
    return nullptr;
}

// Seconds since 1 January 2001 00:00 UTC, the reference of the start time.
double absoluteTimeNow()
{
    // Computed once and then reused. The reference lies 978307200 s after the Unix epoch, so a
    // clock at Unix time 978307201.5 gives 1.5.
    static const qint64 reference
        = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    return double(QDateTime::currentMSecsSinceEpoch() - reference) / 1000.0;
}

QString firstWordOfProcessName()
{
    // Without an application object there is no file path to ask for, hence the fixed name. A
    // program file called "my tool" yields "my".
    const QString name = QCoreApplication::instance()
        ? QFileInfo(QCoreApplication::applicationFilePath()).fileName()
        : QStringLiteral("folvara-share");
    return name.section(u' ', 0, 0, QString::SectionSkipEmpty);
}

QString logFileBaseName()
{
    QString name = VqLog::bundleIdentifier;
    return name.isEmpty() ? QStringLiteral("app") : name.replace(u'.', u'_');
}

bool settingOn(const QString &key)
{
    return QSettings().value(key).toBool();
}

// The call stack without this function's own frames and without the frames of the platform's
// libraries, each kept frame indented by seven blanks.
QString filteredCallStack()
{
    QStringList kept;
    const QStringList frames = platform::QebLog::callStack().split(u'\n', Qt::SkipEmptyParts);
    for (qsizetype i = 2; i < frames.size(); ++i) {
        const QString &frame = frames[i];
        const bool foreign
            = std::any_of(std::begin(foreignFrames), std::end(foreignFrames),
                          [&](const char *name) { return frame.contains(QLatin1String(name)); });
        if (!foreign)
            kept.append(QStringLiteral("       ") + frame);
    }
    return kept.join(u'\n');
}

// Guards the pointer, not the object behind it or folderPath. VqLog's constructor and destructor
// can run while it is held, and QMutex is not recursive, so neither may call sharedObject() or
// setSharedObject().
QMutex sharedLock;
std::shared_ptr<VqLog> shared; // guarded by sharedLock
std::optional<QString> folderPath; // set before logging starts

} // namespace

VqLog::VqLog()
{
    setup();
}

VqLog::~VqLog()
{
    shutdown();
}

void VqLog::setup()
{
    m_startTime = absoluteTimeNow();
    m_level = VqLogLevel_info;
    if (settingOn(QStringLiteral("LogVerbose")))
        m_level = VqLogLevel_all;
    // Comes after "LogVerbose" because it also raises the level to all; "LogVerbose" alone leaves
    // m_debug false and the screen quiet.
    if (settingOn(QStringLiteral("Debug"))) {
        m_debug = true;
        m_level = VqLogLevel_all;
    }
    openLogFile();
}

void VqLog::openLogFile()
{
    const std::optional<QString> folder = getLogFolder();
    if (!folder)
        return;
    QDir().mkpath(*folder);
    const QString current = pathOfCurrentLogFile();
    m_currentLogFilePath = current;
    // The rotation of every log of this program: one earlier run kept, both steps harmless on
    // the first run.
    const QString previous = pathOfPreviousLogFile();
    // QFile::rename() refuses to replace an existing file, so the older log has to go first;
    // otherwise the last run's log would stay in place and be truncated by the open below.
    QFile::remove(previous);
    QFile::rename(current, previous);
    auto file = std::make_unique<QFile>(current);
    // The member is set only after a successful open, so a null m_currentLogFile is what tells
    // log(), flush() and shutdown() that there is no file.
    if (file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        m_currentLogFile = std::move(file);
}

std::optional<QString> VqLog::groupContainer()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return std::nullopt;
    return data + QStringLiteral("/Folvara/Folvara");
}

std::optional<QString> VqLog::groupContainerLogFolder()
{
    const std::optional<QString> container = groupContainer();
    if (!container)
        return std::nullopt;
    return *container + u'/' + firstWordOfProcessName() + QStringLiteral("/Logs");
}

std::optional<QString> VqLog::getLogFolder()
{
    // A folder set by setLogFolderPath() or found earlier wins. Otherwise the identifier decides:
    // its last component, "share-extension", makes isAppExtension() true, so the container folder
    // is used. A failed lookup leaves folderPath empty, and the next call tries again.
    if (folderPath)
        return folderPath;
    if (isAppExtension({false, QString(), bundleIdentifier})) {
        folderPath = groupContainerLogFolder();
        return folderPath;
    }
    const QString library = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (library.isEmpty())
        return std::nullopt;
    folderPath = library + QStringLiteral("/Logs/") + firstWordOfProcessName();
    std::fprintf(stdout, "Using log folder path %s\n", qPrintable(*folderPath));
    return folderPath;
}

QString VqLog::pathOfCurrentLogFile()
{
    const QString name = logFileBaseName() + QStringLiteral(".log");
    const std::optional<QString> folder = getLogFolder();
    // Without a folder only the bare name comes back, which QFile resolves against the working
    // directory; openLogFile() returns before it gets that far.
    return folder ? *folder + u'/' + name : name;
}

QString VqLog::pathOfPreviousLogFile()
{
    const QString name = logFileBaseName() + QStringLiteral("-prev.log");
    const std::optional<QString> folder = getLogFolder();
    return folder ? *folder + u'/' + name : name;
}

std::optional<QByteArray> VqLog::dataOfCurrentLogFile()
{
    // The file is read through a second handle, so logging can go on through the first. An empty
    // file gives an empty array, an unreadable one gives none.
    flush();
    QFile file(pathOfCurrentLogFile());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

std::optional<QByteArray> VqLog::dataOfPreviousLogFile()
{
    QFile file(pathOfPreviousLogFile());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void VqLog::flush()
{
    if (m_currentLogFile) {
        // QFile::flush() only hands Qt's data to the system; fsync() then waits until the system
        // has passed it to the storage device.
        m_currentLogFile->flush();
        ::fsync(m_currentLogFile->handle());
    }
}

// May be called repeatedly, as the destructor does after an explicit call. Later messages skip the
// file, but debug output to the screen continues.
void VqLog::shutdown()
{
    if (!m_currentLogFile)
        return;
    m_currentLogFile->flush();
    m_currentLogFile->close();
    m_currentLogFile.reset();
}

void VqLog::resetStartTime()
{
    m_startTime = absoluteTimeNow();
}

QString VqLog::levelLabel(quint8 level)
{
    const LevelMarks *marks = marksOf(level);
    return QString::fromLatin1(marks ? marks->label : unknownLabel);
}

QString VqLog::levelGlyph(quint8 level)
{
    const LevelMarks *marks = marksOf(level);
    return QString::fromUtf16(marks ? marks->emoji : unknownEmoji) + u' ' + levelLabel(level);
}

QString VqLog::tag(const std::optional<QString> &context, const char *file)
{
    if (context)
        return u'[' + *context + u']';
    // "src/ShareExtension/a.cpp" gives "[ShareExtension]", while "ShareExtension/a.cpp" has two
    // parts and gives "[*]". A leading slash counts as an empty first part.
    const QStringList parts = QString::fromUtf8(file).split(u'/');
    if (parts.size() >= 3)
        return u'[' + parts[parts.size() - 2] + u']';
    return QStringLiteral("[*]");
}

bool VqLog::isAppExtension(const BundleInfo &bundle)
{
    if (bundle.hasExtensionEntry || bundle.packageType == u"XPC!")
        return true;
    const QStringList parts = bundle.identifier.split(u'.');
    if (bundle.identifier.isEmpty() || parts.size() < 3)
        return false;
    // Only the last component counts, in any case: "a.b.Share-Extension" matches, "a.extension.c"
    // does not.
    return parts.last().toLower().contains(u"extension");
}

QString VqLog::callerModulePrefix() const
{
    const QStringList frames = platform::QebLog::callStack().split(u'\n', Qt::SkipEmptyParts);
    if (frames.size() < 3)
        return {};
    // For "#2 /usr/lib/libfoo.so(bar+0x1a) [0x7f]" the second word, cut at the bracket and
    // stripped of its folder, gives "@libfoo.so ". Frames in the program's own executable give no
    // prefix.
    const QStringList parts = frames[2].split(u' ', Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return {};
    // "#n module(function+offset) [address]": the module is the file the frame lies in.
    const QString module = QFileInfo(parts[1].section(u'(', 0, 0)).fileName();
    if (module.isEmpty() || module == QFileInfo(QCoreApplication::applicationFilePath()).fileName())
        return {};
    return u'@' + module + u' ';
}

void VqLog::log(VqLogLevel level, const char *file, const char *function, int line,
                const std::optional<QString> &context, const QString &message,
                const QVariant &userInfo)
{
    // Higher numbers mean more detail, so m_level is the highest value still written.
    if (level > m_level)
        return;
    const QString lineTag = tag(context, file);
    if (m_debug && m_screenFile) {
        const QString thread = QThread::currentThread() == qApp->thread()
            ? QString::fromUtf16(u"\u25FD\uFE0F")
            : QString::fromUtf16(u"\U0001F680");
        // Seconds with three decimals: a start at 100.0 and a present time of 101.25 print
        // "1.250". Both come from the wall clock, so a clock change shifts the figure.
        const QString elapsed = m_startTime > 0
            ? QString::asprintf("%.3f", absoluteTimeNow() - m_startTime)
            : QString();
        const QString location = callerModulePrefix() + u'<'
            + QFileInfo(QString::fromUtf8(file)).fileName() + u':' + QString::number(line) + u'>';
        QString screen = thread + u' ' + levelGlyph(level) + u' ' + elapsed + u' ' + lineTag + u' '
            + location + u' ' + message + u'\n';
        if (level == VqLogLevel_error || level == VqLogLevel_warning) {
            const QString stack = filteredCallStack();
            if (!stack.isEmpty())
                screen += stack + u'\n';
        }
        const QByteArray bytes = screen.toUtf8();
        // The line and its call stack go out in one fwrite(), which locks the stream, so output
        // from several threads does not mix within a message.
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_screenFile);
        std::fflush(m_screenFile);
    }
    if (m_currentLogFile) {
        const QString date = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
        const QByteArray bytes
            = (levelLabel(level) + u' ' + date + u' ' + lineTag + u' ' + message + u'\n').toUtf8();
        m_currentLogFile->write(bytes);
        // Errors and warnings are synced before log() returns, so they survive a crash right
        // after; other levels are spared the cost of fsync().
        if (level == VqLogLevel_error || level == VqLogLevel_warning)
            flush();
    }
}

std::shared_ptr<VqLog> VqLog::sharedObject()
{
    QMutexLocker locker(&sharedLock);
    if (!shared)
        shared = std::make_shared<VqLog>();
    return shared;
}

void VqLog::setSharedObject(std::shared_ptr<VqLog> log)
{
    QMutexLocker locker(&sharedLock);
    shared = std::move(log);
}

void VqLog::setLogFolderPath(const QString &folder)
{
    // A second call is reported but still takes effect. A file already open stays where it is
    // until reinitSharedObject() opens one in the new folder.
    if (folderPath)
        std::fprintf(stdout, "!!! Log folder path already set to %s !!!\n",
                     qPrintable(*folderPath));
    QDir().mkpath(folder);
    folderPath = folder;
}

std::optional<QString> VqLog::logFolderPath()
{
    return folderPath;
}

void VqLog::reinitSharedObject()
{
    // The old file must be closed before the new object rotates it, or the old logger would go on
    // writing into what has become "-prev.log".
    if (const std::shared_ptr<VqLog> old = sharedObject())
        old->shutdown();
    setSharedObject(std::make_shared<VqLog>());
}

void VqLog::resetSharedObject()
{
    if (const std::shared_ptr<VqLog> old = sharedObject())
        old->shutdown();
    // Has to precede the new VqLog, whose constructor looks the folder up again and would
    // otherwise reuse the old one, including an override.
    folderPath.reset();
    setSharedObject(std::make_shared<VqLog>());
}

const VqLogger &shareLog()
{
    // Runs once, even when threads race to the first call. The hub receives whichever object is
    // shared at that moment, so setSharedObject() and setLogFolderPath() belong before it.
    static const VqLogger logger = [] {
        VqLogHub::shared().addHandler(VqLog::sharedObject());
        return VqLogger(std::nullopt, &VqLogHub::shared());
    }();
    return logger;
}
