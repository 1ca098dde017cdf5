#pragma once

#include "App/qeb-bundle-info.h"
#include "Platform/Outside/crash-reporter.h"

#include <QDateTime>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace platform {
class UserDefaults;
} // namespace platform

class QebReportLogHandler;

// The process's report set-up and the facts that reports and support messages carry: the
// application user id, the release and environment names and a few system facts. It starts
// the crash reporter, asks the user before a report leaves the machine (once per text and
// run) and answers whether the last run crashed.
//
// Threads: the set-up and the consent question run on the main thread; shouldSend() runs on
// the capturing worker and, outside a beta build, waits there for the user's answer on the
// main thread. The other calls are safe anywhere.
class QebManager
{
public:
    // What the manager works with; tests replace each part.
    struct Context
    {
        platform::UserDefaults *defaults = nullptr; // the standard store when null
        QebBundleInfo bundle = QebBundleInfo::main();
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
        platform::CrashReporter *reporter = nullptr; // the shared one when null
        // The reporter's transport; by default an HTTP POST of JSON.
        std::function<bool(const QUrl &, const QByteArray &)> upload;
        QString crashMarkerPath; // by default in the application's data folder
        bool catchSignals = false;
        // The class of the running application object ("QebApplication" when ours).
        std::function<QString()> applicationClassName;
    };

    static QebManager &sharedManager();
    explicit QebManager(Context context);
    // Takes its log handler off the logger.
    ~QebManager();
    QebManager(const QebManager &) = delete;
    QebManager &operator=(const QebManager &) = delete;

    // The set-up, once per manager; an empty endpoint keeps every report on the machine.
    void configureWithReportEndpoint(const QString &endpoint, const QString &projectURLString,
                                     const QVariantMap &tags = {});

    // "AppUserID", made and stored on first use.
    QString userID();
    QString releaseID() const { return m_context.bundle.releaseID(); }
    static QString environmentID() { return QStringLiteral("linux"); }
    bool didCrashLastTime() const { return m_didCrashLastTime; }
    bool isBetaBuild() const { return m_context.bundle.isBetaBuild(); }
    QString projectURLString() const;
    const QebBundleInfo &bundle() const { return m_context.bundle; }
    platform::CrashReporter &reporter() const { return *m_reporter; }
    platform::UserDefaults &defaults() const;
    QDateTime now() const { return m_context.now(); }

    QString githubName() const;
    void setGithubName(const QString &name);

    // The support form the consent question offers ("send with a comment"): the opener runs
    // on the main thread after the alert. Without one the alert has no comment button.
    void setSupportFormOpener(std::function<void()> opener);

    // Asks whether a report may be sent; true when the user chose a sending button. Main
    // thread (a call from elsewhere waits for it there).
    bool askUserConsentWithMessage(const QString &message);
    // The before-send decision for one event: the event to send, or none.
    std::optional<platform::ReportEvent> shouldSend(const platform::ReportEvent &event);

    static QString systemMachine();
    // Physical memory in whole GiB; -1 when unknown.
    static int systemPhysicalMemoryInGB();
    // POSTs a JSON body and waits for the answer (blocks: call it from a worker); the error text
    // when the service did not take it (no answer, or a status outside 2xx).
    static std::optional<QString> postJSON(const QUrl &endpoint, const QByteArray &body);
    [[noreturn]] static void crash() { platform::CrashReporter::crash(); }

    // The organisation's address in the report service that project addresses begin with.
    static QString organisationAddress();

private:
    Context m_context;
    platform::CrashReporter *m_reporter;
    bool m_configured = false;
    std::shared_ptr<QebReportLogHandler> m_logHandler;
    bool m_didCrashLastTime = false;
    mutable QMutex m_lock; // guards the members below
    QString m_userID;
    QString m_projectURLString;
    QString m_githubName;
    QSet<QString> m_seenProblems;
    std::function<void()> m_supportFormOpener;
};
