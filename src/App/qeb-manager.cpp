/*
 * Sets up crash reporting once and then decides, event by event, whether a report may leave the
 * machine. The set-up gives shouldSend() to the reporter as its before-send hook and then adds the
 * log handler, so later error lines come back through that hook as events. The hook drops texts it
 * has seen and puts the question to the user on the main queue. m_lock guards the user id, the
 * names, the seen texts and the form opener; it must be free while the question runs, because the
 * question takes it too.
 */
#include "App/qeb-manager.h"

#include "App/qeb-report-log-handler.h"
#include "Libs/Extensions/http-client.h"
#include "Libs/Extensions/localization.h"
#include "Libs/Extensions/uid.h"
#include "Platform/Foundation/alert-presenter.h"
#include "Platform/Foundation/qeb-log.h"
#include "Platform/Foundation/user-defaults.h"
#include "Platform/QebKit/qeb-file-manager.h"
#include "Platform/QebKit/qeb-queue.h"

#include <QCoreApplication>
#include <QLocale>
#include <QSysInfo>
#include <QThread>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

// QebReportLogHandler maps the same three numbers to report severities, so the two places must
// change together.
constexpr std::uint8_t levelError = 1;
constexpr std::uint8_t levelWarning = 3;
constexpr std::uint8_t levelInfo = 31;

const QString userIDKey = QStringLiteral("AppUserID");
const QString firstLaunchKey = QStringLiteral("AppFirstLaunch");
// The limit in UTF-16 units for the message part of the alert; what lies beyond it is cut.
constexpr int consentTextLength = 255;

// The default argument is evaluated where log() is called, so an entry names the caller's line and
// not this helper.
void log(std::uint8_t level, const QString &message,
         std::source_location at = std::source_location::current())
{
    platform::QebLog::sharedObject().log(level, message, at);
}

// Turns the optional error text into the success flag the reporter expects. The failure is logged
// as a warning because the log handler would make a new report out of an error line.
bool postJson(const QUrl &endpoint, const QByteArray &body)
{
    if (const std::optional<QString> error = QebManager::postJSON(endpoint, body)) {
        log(levelWarning, QStringLiteral("The report was not sent: ") + *error);
        return false;
    }
    return true;
}

QString defaultMarkerPath()
{
    return platform::QebFileManager::defaultManager()
               .qkPrivateApplicationSupportFolder()
               .toLocalFile()
        + QStringLiteral("/crashed-last-run");
}

} // namespace

std::optional<QString> QebManager::postJSON(const QUrl &endpoint, const QByteArray &body)
{
    // Never destroyed: its network thread must not be ended after the application object.
    static auto *client = new VqHttpClient(VqHttpClient::Limits {});
    try {
        const VqHttpClient::Response answer
            = client->post(endpoint, QByteArrayLiteral("application/json"), body);
        // A 204 counts as taken; a 404 gives the text "The service answered 404."
        if (answer.statusCode >= 200 && answer.statusCode < 300)
            return std::nullopt;
        return QCoreApplication::translate("QebManager", "The service answered %1.")
            .arg(answer.statusCode);
    } catch (const VqHttpError &error) {
        return error.message();
    }
}

QebManager &QebManager::sharedManager()
{
    // Never destroyed: the report handler and workers may use it while the process ends.
    static auto *manager = [] {
        Context context;
        // A plain Context leaves signals alone, since their handlers belong to the whole process;
        // the shared manager opts in.
        context.catchSignals = true;
        return new QebManager(std::move(context));
    }();
    return *manager;
}

QebManager::QebManager(Context context)
    : m_context(std::move(context)),
      m_reporter(m_context.reporter ? m_context.reporter : &platform::CrashReporter::shared())
{
    if (!m_context.upload)
        m_context.upload = postJson;
    if (!m_context.applicationClassName)
        m_context.applicationClassName = [] {
            // Looked up at each call, so a manager made before the application object still sees
            // it later; with no object the name is empty.
            QCoreApplication *app = QCoreApplication::instance();
            return app ? QString::fromLatin1(app->metaObject()->className()) : QString();
        };
}

QebManager::~QebManager()
{
    // Null when the set-up did not get as far as making it. Taking the handler off the logger
    // comes first, so that no new error line starts a capture during the wait.
    if (m_logHandler) {
        platform::QebLog::sharedObject().removeHandler(m_logHandler.get());
        // Their reports run the reporter's hook, which calls this manager.
        m_logHandler->waitForCaptures();
    }
}

platform::UserDefaults &QebManager::defaults() const
{
    return m_context.defaults ? *m_context.defaults : platform::UserDefaults::standard();
}

QString QebManager::organisationAddress()
{
    return QStringLiteral("https://reports.parvello.com/organizations/parvello/");
}

void QebManager::configureWithReportEndpoint(const QString &endpoint,
                                             const QString &projectURLString,
                                             const QVariantMap &tags)
{
    if (m_configured)
        return;
    // Set before the work begins, so a set-up that throws halfway is not tried again. The flag
    // lies outside m_lock and relies on the main thread rule.
    m_configured = true;
    // Written only when absent, so the date of the first launch survives later runs.
    if (!defaults().string(firstLaunchKey)) {
        defaults().set(firstLaunchKey, m_context.now().toString(Qt::ISODate));
        defaults().synchronize();
    }
    try {
        {
            QMutexLocker locker(&m_lock);
            m_projectURLString = projectURLString;
            m_seenProblems.clear();
        }
        // An empty address is the build without a report project.
        if (!projectURLString.isEmpty() && !projectURLString.startsWith(organisationAddress()))
            platform::QebLog::sharedObject().logAssertion(
                QStringLiteral("The report project is not one of the organisation's"),
                "projectURLString.startsWith(organisationAddress())", __FILE__, __LINE__, __func__);
        const QebBundleInfo &bundle = m_context.bundle;
        const QString name = bundle.name.value_or(QString());
        log(levelInfo, QStringLiteral("%1 app started").arg(name));
        log(levelInfo, QStringLiteral("  Release:   ") + releaseID());
        log(levelInfo, QStringLiteral("  ID:        ") + userID());
        log(levelInfo, QStringLiteral("  Machine:   ") + systemMachine());
        log(levelInfo, QStringLiteral("  OS:        ") + QSysInfo::prettyProductName());
        // Shifting by 30 turns GiB back into bytes: 16 becomes 17179869184. The cast must come
        // before the shift, as that value does not fit an int.
        log(levelInfo,
            QStringLiteral("  Memory:    ")
                + QLocale().formattedDataSize(qint64(systemPhysicalMemoryInGB()) << 30));
        log(levelInfo, QStringLiteral("  CPUs:      %1").arg(QThread::idealThreadCount()));
        // A build with an empty build number ends up here, since QebBundleInfo::main() then leaves
        // the version absent.
        if (!bundle.shortVersion || !bundle.version || !bundle.name || !bundle.identifier)
            platform::QebLog::sharedObject().logAssertion(
                QStringLiteral("The bundle lacks a value"), "bundle values present", __FILE__,
                __LINE__, __func__);

        platform::CrashReporterOptions options;
        options.releaseName = releaseID();
        options.environment = environmentID();
        options.endpoint = QUrl(endpoint);
        options.sessionTracking = isBetaBuild();
        options.crashMarkerPath
            = m_context.crashMarkerPath.isEmpty() ? defaultMarkerPath() : m_context.crashMarkerPath;
        options.catchSignals = m_context.catchSignals;
        options.upload = m_context.upload;
        // The manager outlives its reporter's use in the program; tests keep theirs alive.
        options.beforeSend
            = [this](const platform::ReportEvent &event) { return shouldSend(event); };
        m_reporter->start(options);
        m_reporter->setUser(userID());
        // Kept for shouldSend(), which words an event without a message by it.
        m_didCrashLastTime = m_reporter->crashedLastRun();
        if (m_didCrashLastTime)
            log(levelInfo, QStringLiteral("Did crash last time"));
        m_logHandler = std::make_shared<QebReportLogHandler>(*m_reporter, m_context.now);
        // Lines logged before this point leave no breadcrumb through the handler; from here on an
        // error line also starts a capture.
        platform::QebLog::sharedObject().addHandler(m_logHandler);
        if (!tags.isEmpty())
            m_reporter->setTags(tags);
        // An empty name, given when there is no application object, fails this test too. The
        // handler is already listening, so the error line becomes a report.
        if (m_context.applicationClassName() != QLatin1String("QebApplication"))
            log(levelError, QStringLiteral("Replace the application object by QebApplication"));
        log(levelInfo, QStringLiteral("Crash reporting is set up"));
    } catch (const std::exception &error) {
        platform::QebLog::sharedObject().logFatal(__FILE__, __func__, __LINE__, std::nullopt,
                                                  QString::fromUtf8(error.what()));
    }
}

QString QebManager::userID()
{
    // The lock spans the lookup, the creation and the storing, so two threads that ask first at
    // the same time get one id and not two.
    QMutexLocker locker(&m_lock);
    if (!m_userID.isEmpty())
        return m_userID;
    // A stored but empty id counts as none and is replaced.
    if (const std::optional<QString> stored = defaults().string(userIDKey);
        stored && !stored->isEmpty()) {
        m_userID = *stored;
        return m_userID;
    }
    m_userID = vqUUID();
    defaults().set(userIDKey, m_userID);
    defaults().synchronize();
    return m_userID;
}

QString QebManager::projectURLString() const
{
    QMutexLocker locker(&m_lock);
    return m_projectURLString;
}

QString QebManager::githubName() const
{
    QMutexLocker locker(&m_lock);
    return m_githubName;
}

void QebManager::setGithubName(const QString &name)
{
    QMutexLocker locker(&m_lock);
    m_githubName = name;
}

void QebManager::setSupportFormOpener(std::function<void()> opener)
{
    QMutexLocker locker(&m_lock);
    m_supportFormOpener = std::move(opener);
}

// Builds the question as a closure, runs it on the main queue and waits for it; the wait is what
// lets the closure hold references to this call's locals.
bool QebManager::askUserConsentWithMessage(const QString &message)
{
    bool consent = false;
    const auto ask = [this, &message, &consent] {
        std::function<void()> opener;
        {
            // Copied so that the lock is free while the alert is open; setSupportFormOpener() may
            // replace the member meanwhile.
            QMutexLocker locker(&m_lock);
            opener = m_supportFormOpener;
        }
        const bool beta = isBetaBuild();
        const QString information = vqLocalized(beta ? QStringLiteral("support.infoBetaError")
                                                     : QStringLiteral("support.infoError"))
            + message.left(consentTextLength);
        // The order carries meaning for the evaluation below: the comment button, when offered, is
        // at 0, and Cancel is last.
        QStringList buttons;
        if (opener)
            buttons.append(vqLocalized(beta ? QStringLiteral("support.buttonOkWithCommentBeta")
                                            : QStringLiteral("support.buttonOkWithComment")));
        if (!beta)
            buttons.append(vqLocalized(QStringLiteral("support.buttonOk")));
        buttons.append(vqLocalized(QStringLiteral("Cancel")));
        const std::shared_ptr<platform::AlertPresenter> presenter = platform::alertPresenter();
        // With no presenter consent stays false, so outside a beta build the report is held back.
        if (!presenter) {
            log(levelWarning, QStringLiteral("No alert for the report question: ") + information);
            return;
        }
        const int chosen = presenter->choose(vqLocalized(QStringLiteral("support.titleError")),
                                             information, buttons);
        // With three buttons 0 and 1 consent and 2 is Cancel; a negative answer refuses as well. A
        // beta build without an opener shows Cancel alone, and 0 < 0 refuses.
        consent = chosen >= 0 && chosen < int(buttons.size()) - 1;
        // Without an opener the button at 0 is the plain sending one, hence the last test. The
        // form is queued so that it opens after the alert is done.
        if (consent && chosen == 0 && opener)
            platform::QebQueue::main(opener, true);
    };
    try {
        platform::QebQueue::main(ask, false);
    } catch (const platform::QebQueueError &) {
        return false; // the application is ending: nobody can answer
    }
    return consent;
}

std::optional<platform::ReportEvent> QebManager::shouldSend(const platform::ReportEvent &event)
{
    log(levelInfo, QStringLiteral("Should send? Event = ") + event.eventId);
    QString text = event.message;
    // Events without a message share a fallback text and so count as repeats of each other below.
    if (text.isEmpty())
        text = m_didCrashLastTime
            ? vqLocalizedFormat(QStringLiteral("%@ crashed in the previous run"),
                                {m_context.bundle.name.value_or(QString())})
            : vqLocalized(QStringLiteral("An error occured"));
    {
        // Looking up and inserting under one lock lets only one of two workers with the same text
        // through. The text is noted before the user answers, so a refusal also silences its
        // repeats.
        QMutexLocker locker(&m_lock);
        if (m_seenProblems.contains(text)) {
            locker.unlock();
            log(levelInfo, QStringLiteral("Do not send, already seen"));
            return std::nullopt;
        }
        m_seenProblems.insert(text);
    }
    // The queued question takes the text by value because this call returns without waiting for
    // it, and its answer is not used.
    if (isBetaBuild()) {
        // A beta tester's report goes out in any case; the question only offers a comment.
        platform::QebQueue::main([this, text] { askUserConsentWithMessage(text); }, true);
    } else if (!askUserConsentWithMessage(text)) {
        log(levelInfo, QStringLiteral("Will NOT send bug report with eventId=") + event.eventId);
        return std::nullopt;
    }
    log(levelInfo, QStringLiteral("Will send bug report with eventId=") + event.eventId);
    return event;
}

QString QebManager::systemMachine()
{
    struct utsname name = {};
    // On failure the machine name is empty and the set-up carries on.
    if (::uname(&name) != 0) {
        log(levelError, QStringLiteral("System Info Error: uname failed"));
        return QString();
    }
    return QString::fromUtf8(name.machine);
}

int QebManager::systemPhysicalMemoryInGB()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    // sysconf() gives -1 for a value it cannot tell, which must not enter the product.
    if (pages <= 0 || pageSize <= 0) {
        log(levelWarning, QStringLiteral("System Info Error: no memory size"));
        return -1;
    }
    // Widened before multiplying, then rounded down: 4194304 pages of 4096 bytes give 16, and
    // 4000000 such pages give 15.
    return int((qint64(pages) * pageSize) >> 30);
}
