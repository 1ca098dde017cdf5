/*
 * Tests which log lines turn into error reports, when the user is asked about them, and what is
 * finally uploaded. A line goes into QebReportLogHandler, which leaves breadcrumbs in the reporter
 * and captures errors; the manager then decides on sending, with ConsentRecorder answering its
 * question, and the upload callback stores the body. Captures run on worker threads while the
 * question is answered on the main thread, so results may be read only after the workers have
 * finished. Time comes from the fixture's `now`, which tests move by hand.
 */
#include "App/qeb-manager.h"
#include "App/qeb-report-log-handler.h"
#include "Platform/Foundation/alert-presenter.h"
#include "Platform/Foundation/qeb-log.h"
#include "Platform/Foundation/user-defaults.h"
#include "support/test-environment.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QMutex>
#include <QTest>
#include <QThreadPool>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// The alert the consent question shows, answered with a chosen button.
struct ConsentRecorder : platform::AlertPresenter
{
    void showAlert(const QString &, const std::optional<QString> &) override { }
    bool confirm(const QString &, const std::optional<QString> &, const QString &,
                 const std::optional<QString> &) override
    {
        return false;
    }
    // Records the question before answering it. The result is an index into `buttons`, and missing
    // information is stored as an empty string.
    int choose(const QString &message, const std::optional<QString> &information,
               const QStringList &buttons) override
    {
        questions.append({message, information.value_or(QString()), buttons});
        return answer(buttons);
    }
    struct Question
    {
        QString message;
        QString information;
        QStringList buttons;
    };
    QList<Question> questions;
    // Picks the first button. In a release build without a support form that is "Send Report", so
    // reports go out unless a test chooses otherwise.
    std::function<int(const QStringList &)> answer = [](const QStringList &) { return 0; };
};

// Every line of the in-house logger.
struct QebLines : platform::QebLogHandler
{
    // Lines can arrive from the report workers while a test reads them, so writing takes the lock
    // and messages() hands out a copy made under it.
    void log(const platform::QebLogEntry &entry) override
    {
        QMutexLocker locker(&lock);
        lines.append(entry.message);
    }
    QStringList messages()
    {
        QMutexLocker locker(&lock);
        return lines;
    }
    QMutex lock;
    QStringList lines;
};

// A manager over a reporter, store and clock of its own; uploads are recorded.
class ReportFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::setAlertPresenter(consent);
        platform::QebLog::sharedObject().addHandler(qebLines);
    }
    // Workers go first: one that is still running may ask for consent, log a line or store an
    // upload, and needs the presenter, the handler and the fixture's members for that.
    void TearDown() override
    {
        drainWorkers();
        platform::QebLog::sharedObject().removeHandler(qebLines.get());
        platform::setAlertPresenter(nullptr);
    }

    // Each manager gets the same defaults, reporter and crash marker, so making a second one acts
    // like the next launch of the program. The upload callback replaces the network, which leaves
    // the endpoint to matter only as set or empty.
    std::unique_ptr<QebManager> makeManager(const QString &version = QStringLiteral("2.1"),
                                            const QString &endpoint
                                            = QStringLiteral("http://127.0.0.1:9/report"))
    {
        QebManager::Context context;
        context.defaults = &defaults;
        context.bundle = {QStringLiteral("com.parvello.folvara"), version, QStringLiteral("345"),
                          QStringLiteral("Folvara")};
        // Read at each call, so assigning `now` moves the time for managers that already exist.
        context.now = [this] { return now; };
        context.reporter = &reporter;
        context.crashMarkerPath = markerPath;
        context.applicationClassName = [] { return QStringLiteral("QebApplication"); };
        // Runs on a worker, hence the lock. The body is parsed back from JSON, so tests check what
        // would really go out, and true reports the upload as done.
        context.upload = [this](const QUrl &, const QByteArray &body) {
            QMutexLocker locker(&uploadLock);
            uploads.append(QJsonDocument::fromJson(body).toVariant().toMap());
            return true;
        };
        auto manager = std::make_unique<QebManager>(std::move(context));
        manager->configureWithReportEndpoint(endpoint, QString());
        return manager;
    }
    // Matches by the start of the message, so "Populate" also finds "Populated documents 3".
    // Breadcrumbs from other sources are passed over.
    QList<platform::ReportBreadcrumb> crumbsStartingWith(const QString &prefix) const
    {
        QList<platform::ReportBreadcrumb> found;
        for (const platform::ReportBreadcrumb &crumb : reporter.breadcrumbs()) {
            if (crumb.data.value("message").toString().startsWith(prefix))
                found.append(crumb);
        }
        return found;
    }
    // The reports' workers may wait for the consent question on this thread: it keeps
    // turning while they finish.
    static void drainWorkers()
    {
        // Waits in slices of 10 ms and lets events run between them, for up to 20 seconds.
        EXPECT_TRUE(
            QTest::qWaitFor([] { return QThreadPool::globalInstance()->waitForDone(10); }, 20000));
    }
    // What was uploaded once the handler's reports have ended.
    QList<QVariantMap> uploaded(QebReportLogHandler &handler)
    {
        // Reading before the captures have ended could miss a report, or let a test that expects
        // none pass too early.
        EXPECT_TRUE(handler.waitForCaptures());
        QMutexLocker locker(&uploadLock);
        return uploads;
    }

    // Members are initialised in this order, and the marker path and the defaults are both built
    // from `folder`, so it has to come first.
    QString folder = testenv::makeTempFolder(QStringLiteral("reports"));
    QString markerPath = folder + QStringLiteral("/crashed");
    platform::UserDefaults defaults {folder + QStringLiteral("/defaults.conf")};
    platform::CrashReporter reporter;
    QDateTime now = QDateTime(QDate(2026, 12, 27), QTime(10, 0));
    std::shared_ptr<ConsentRecorder> consent = std::make_shared<ConsentRecorder>();
    std::shared_ptr<QebLines> qebLines = std::make_shared<QebLines>();
    QMutex uploadLock;
    QList<QVariantMap> uploads;
};

// File and line are fixed: a report shows them as "library.cpp:12", a breadcrumb as
// "<library.cpp:12>".
platform::QebLogEntry line(std::uint8_t level, const QString &message)
{
    platform::QebLogEntry entry;
    entry.level = level;
    entry.file = "library.cpp";
    entry.line = 12;
    entry.message = message;
    return entry;
}

TEST_F(ReportFixture, ErrorLinesMakeOneReportPerFiveSecondsAndBreadcrumbsAlways)
{
    const auto manager = makeManager();
    QebReportLogHandler handler(reporter, [this] { return now; });
    // The error at 0 seconds is reported. The one at 3 falls within five seconds of it and leaves
    // only a breadcrumb, and the one at 6 is far enough away to be reported again: two reports,
    // three breadcrumbs.
    for (int seconds : {0, 3, 6}) {
        now = QDateTime(QDate(2026, 12, 27), QTime(10, 0, seconds));
        handler.log(line(1, QStringLiteral("failure at %1").arg(seconds)));
    }
    QList<QVariantMap> reports = uploaded(handler);
    ASSERT_EQ(reports.size(), 2);
    // Uploads run on workers and may finish in either order.
    std::sort(reports.begin(), reports.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return a.value("message").toString() < b.value("message").toString();
    });
    EXPECT_EQ(reports[0].value("message").toString(), "failure at 0");
    EXPECT_EQ(reports[1].value("message").toString(), "failure at 6");
    EXPECT_EQ(reports[0].value("extra").toMap().value("file").toString(), "library.cpp:12");
    EXPECT_EQ(crumbsStartingWith(QStringLiteral("failure at")).size(), 3);
}

TEST_F(ReportFixture, OnlyErrorWarningAndInfoLinesBecomeBreadcrumbs)
{
    const auto manager = makeManager();
    QebReportLogHandler handler(reporter, [this] { return now; });
    struct Case
    {
        std::uint8_t level;
        std::optional<platform::ReportSeverity> severity;
    };
    // The order matters because the lookup goes by prefix: "level 1" would also match "level 15"
    // and "level 127", and "level 3" would match "level 31". The shorter ones are therefore
    // checked before the longer ones are logged.
    const Case cases[] = {{1, platform::ReportSeverity::error},
                          {3, platform::ReportSeverity::warning},
                          {7, std::nullopt},
                          {15, std::nullopt},
                          {31, platform::ReportSeverity::info},
                          {127, std::nullopt}};
    for (const Case &c : cases) {
        const QString message = QStringLiteral("level %1").arg(c.level);
        handler.log(line(c.level, message));
        const QList<platform::ReportBreadcrumb> crumbs = crumbsStartingWith(message);
        // Levels without a severity must leave no breadcrumb at all.
        if (!c.severity) {
            EXPECT_TRUE(crumbs.isEmpty()) << int(c.level);
            continue;
        }
        ASSERT_EQ(crumbs.size(), 1) << int(c.level);
        EXPECT_EQ(crumbs.last().severity, *c.severity);
        EXPECT_EQ(crumbs.last().category, "log");
        EXPECT_EQ(crumbs.last().data.value("message").toString(),
                  QStringLiteral("level %1").arg(c.level));
        EXPECT_EQ(crumbs.last().data.value("file").toString(), "<library.cpp:12>");
    }
}

TEST_F(ReportFixture, LinesWithRecognisedValuesLeaveOnlyTheirTag)
{
    const auto manager = makeManager();
    QebReportLogHandler handler(reporter, [this] { return now; });
    // Two lines carry values in braces and must shrink to "Populate doc", one at info level and
    // one as an error. The third has no such block and keeps its text, number included. Only the
    // error makes a report.
    handler.log(
        line(31, QStringLiteral("Populate doc: {gross = 118.00; iban = DE89370400440532013000}")));
    handler.log(line(1, QStringLiteral("Populate doc: {title = Rent}")));
    handler.log(line(31, QStringLiteral("Populated documents 3")));
    const QList<QVariantMap> reports = uploaded(handler);
    QStringList messages;
    for (const platform::ReportBreadcrumb &crumb : crumbsStartingWith(QStringLiteral("Populate")))
        messages.append(crumb.data.value("message").toString());
    EXPECT_EQ(messages, QStringList({"Populate doc", "Populate doc", "Populated documents 3"}));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].value("message").toString(), "Populate doc");
    // Searches the whole report, since the account number came in an earlier line and could also
    // get in through the breadcrumbs.
    EXPECT_FALSE(
        QString::fromUtf8(QJsonDocument::fromVariant(reports[0]).toJson()).contains("DE89"));
}

TEST_F(ReportFixture, TheSameTextIsAskedAboutOnce)
{
    const auto manager = makeManager();
    platform::ReportEvent event {
        QStringLiteral("e1"), platform::ReportSeverity::error, QStringLiteral("disk full"), {}};
    EXPECT_TRUE(manager->shouldSend(event));
    // A new id with the same text is still refused: repeats are recognised by the message, not by
    // the event.
    event.eventId = QStringLiteral("e2");
    EXPECT_FALSE(manager->shouldSend(event));
    EXPECT_EQ(consent->questions.size(), 1);
    EXPECT_TRUE(qebLines->messages().contains("Do not send, already seen"));
}

TEST_F(ReportFixture, ConsentButtonsByBuildAndAnswer)
{
    struct Case
    {
        QString version;
        QStringList buttons;
        int chosen;
        bool sent;
    };
    const QStringList beta {"Add a Comment…", "Cancel"};
    const QStringList release {"Send with Comment…", "Send Report", "Cancel"};
    // `chosen` is the index of the pressed button. In the beta build "Cancel" (1) still counts as
    // sent, because the question comes after the decision; in the release build "Cancel" (2) holds
    // the report back.
    const Case cases[] = {
        {"2.1b3", beta, 0, true},  {"2.1b3", beta, 1, true},   {"2.1", release, 0, true},
        {"2.1", release, 1, true}, {"2.1", release, 2, false},
    };
    for (const Case &c : cases) {
        consent->questions.clear();
        consent->answer = [&c](const QStringList &) { return c.chosen; };
        // A fresh manager for each case: one kept over the loop would refuse the second "boom" as
        // already seen. The version is also fixed when the manager is made.
        const auto manager = makeManager(c.version);
        // With a form to open, the comment buttons are offered; without one the release build
        // shows only "Send Report" and "Cancel".
        manager->setSupportFormOpener([] {});
        const auto event = manager->shouldSend(
            {QStringLiteral("e"), platform::ReportSeverity::error, QStringLiteral("boom"), {}});
        // The beta build asks after the report has gone.
        QTRY_COMPARE(consent->questions.size(), 1);
        EXPECT_EQ(consent->questions[0].buttons, c.buttons) << c.version.toStdString();
        EXPECT_EQ(bool(event), c.sent) << c.version.toStdString() << " " << c.chosen;
    }
}

TEST_F(ReportFixture, TheAlertShowsTheFirst255CharactersOfTheReport)
{
    const auto manager = makeManager();
    // The text is 300 characters long and changes from a to b exactly at the limit. If even one
    // character too many were shown, the alert would contain "ab".
    const QString text = QString(255, u'a') + QString(45, u'b');
    manager->shouldSend({QStringLiteral("e"), platform::ReportSeverity::error, text, {}});
    ASSERT_EQ(consent->questions.size(), 1);
    const QString information = consent->questions[0].information;
    EXPECT_TRUE(information.endsWith(QString(255, u'a')));
    EXPECT_FALSE(information.contains(QStringLiteral("ab")));
    // Without a support form there is nothing to comment in.
    EXPECT_EQ(consent->questions[0].buttons, QStringList({"Send Report", "Cancel"}));
}

TEST_F(ReportFixture, AReportWithoutTextAfterACrashSaysSo)
{
    {
        // An empty file is enough, as the marker counts by existing. The block closes it before
        // the manager looks.
        QFile marker(markerPath);
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    }
    const auto manager = makeManager();
    EXPECT_TRUE(manager->didCrashLastTime());
    // The marker is removed once it has been noticed; otherwise the next manager below would
    // report the same crash again.
    EXPECT_FALSE(QFile::exists(markerPath));
    // With an empty message, the crash note is what the alert has to show.
    manager->shouldSend({QStringLiteral("e"), platform::ReportSeverity::error, QString(), {}});
    ASSERT_EQ(consent->questions.size(), 1);
    EXPECT_TRUE(consent->questions[0].information.endsWith("Folvara crashed in the previous run"));

    const auto next = makeManager();
    EXPECT_FALSE(next->didCrashLastTime());
}

TEST_F(ReportFixture, UserIdAndFirstLaunchAreWrittenOnce)
{
    const auto first = makeManager();
    const QString user = first->userID();
    const QString launch = defaults.string("AppFirstLaunch").value_or(QString());
    EXPECT_FALSE(user.isEmpty());
    EXPECT_EQ(defaults.string("AppUserID"), user);
    EXPECT_EQ(launch, now.toString(Qt::ISODate));
    // A launch date written anew would now differ by three days, so the comparison below can tell
    // keeping from rewriting.
    now = now.addDays(3);
    const auto second = makeManager();
    EXPECT_EQ(second->userID(), user);
    EXPECT_EQ(defaults.string("AppFirstLaunch"), launch);
}

TEST_F(ReportFixture, WithoutAnEndpointNothingLeaves)
{
    // An empty endpoint turns reporting off before the consent step: the error below leads neither
    // to an upload nor to a question.
    const auto manager = makeManager(QStringLiteral("2.1"), QString());
    QebReportLogHandler handler(reporter, [this] { return now; });
    handler.log(line(1, QStringLiteral("failure")));
    EXPECT_TRUE(uploaded(handler).isEmpty());
    EXPECT_TRUE(consent->questions.isEmpty());
}

} // namespace
