/*
 * Checks which feed an updater asks, which parameters it sends and what it makes of the answers.
 * Outside values such as the beta flag and the user id come from an environment that the base
 * fixture fills with fixed values and an empty feed. The derived fixture removes that fetch
 * function and serves the feeds from a local HTTP server. Results arrive at an announcer set for
 * all updaters, and because creating an updater already starts a check, the fixtures wait for that
 * one and clear the recorder before a test begins its own.
 */
#include "App/updater.h"
#include "Platform/Foundation/user-defaults.h"
#include "support/http-test-server.h"
#include "support/test-environment.h"

#include <QCoreApplication>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

struct AnnouncementRecorder : platform::UpdateAnnouncer
{
    void announceUpdate(const platform::UpdateItem &item) override { announced.append(item); }
    void reportNoUpdate(const std::optional<QString> &error) override
    {
        // An absent error is kept as an empty string, so a non-empty entry means that a reason was
        // given.
        noUpdates.append(error.value_or(QString()));
    }
    QList<platform::UpdateItem> announced;
    QStringList noUpdates;
};

class UpdaterFixture : public ::testing::Test
{
protected:
    void SetUp() override { platform::SoftwareUpdater::setAnnouncer(announcer); }
    void TearDown() override { platform::SoftwareUpdater::setAnnouncer(nullptr); }

    Updater::Environment environment()
    {
        Updater::Environment env;
        env.defaults = &defaults;
        env.bundle = {QStringLiteral("com.parvello.folvara"), QStringLiteral("2.1"),
                      QStringLiteral("345"), QStringLiteral("Folvara")};
        // Reads the fixture's flag at the time of the call, so a test can change beta after
        // building the environment; the fixture has to outlive the updater.
        env.isBeta = [this] { return beta; };
        env.preferredLanguages = [] { return QStringList {"de-DE", "en-US"}; };
        env.locale = [] { return QLocale(QLocale::German, QLocale::Germany); };
        env.model = [] { return QStringLiteral("ThinkPad X1"); };
        env.osVersion = [] { return QStringLiteral("6.1.0"); };
        env.userID = [] { return QStringLiteral("user1"); };
        env.fetch = [](const QUrl &, const QString &) { return QByteArray("{\"items\": []}"); };
        return env;
    }
    // Passes the two feed URLs as they are now, so a test that wants others sets them before the
    // call. After the clearing, counts in the tests start from zero.
    std::unique_ptr<Updater> makeUpdater(Updater::Environment env)
    {
        auto updater = std::make_unique<Updater>(std::move(env), release, betaFeed);
        // The check of creation runs on a worker; its answer comes back here.
        QTest::qWait(50);
        announcer->announced.clear();
        announcer->noUpdates.clear();
        return updater;
    }

    QString folder = testenv::makeTempFolder(QStringLiteral("updates"));
    platform::UserDefaults defaults {folder + QStringLiteral("/defaults.conf")};
    bool beta = false;
    QUrl release = QUrl(QStringLiteral("https://updates.example/updater-macos2"));
    QUrl betaFeed = QUrl(QStringLiteral("https://updates.example/updater-macos2-beta"));
    std::shared_ptr<AnnouncementRecorder> announcer = std::make_shared<AnnouncementRecorder>();
};

TEST_F(UpdaterFixture, ParametersInOrder)
{
    // The client id comes from the defaults, the other values from the environment. The lists are
    // compared whole, so a change of order fails too.
    defaults.set(QStringLiteral("cid"), QStringLiteral("client7"));
    const auto updater = makeUpdater(environment());
    const QList<QPair<QString, QString>> expected {{"rn", "com.parvello.folvara@2.1+345"},
                                                   {"os", "6.1.0"},
                                                   {"lang", "de-DE"},
                                                   {"locale", "de_DE"},
                                                   {"region", "DE"},
                                                   {"model", "ThinkPad X1"},
                                                   {"version", "2.1"},
                                                   {"build", "345"},
                                                   {"cid", "client7"},
                                                   {"aid", "user1"}};
    EXPECT_EQ(updater->feedParameters(), expected);
}

TEST_F(UpdaterFixture, FallbacksForMissingValues)
{
    Updater::Environment env = environment();
    env.bundle.shortVersion.reset();
    env.bundle.version.reset();
    env.preferredLanguages = [] { return QStringList(); };
    env.locale = [] { return QLocale::c(); };
    const auto updater = makeUpdater(env);
    const QList<QPair<QString, QString>> parameters = updater->feedParameters();
    const auto value = [&](const QString &name) {
        for (const auto &[key, text] : parameters) {
            if (key == name)
                return text;
        }
        return QStringLiteral("(absent)");
    };
    EXPECT_EQ(value("lang"), "en");
    EXPECT_EQ(value("region"), "XX");
    EXPECT_EQ(value("build"), "0");
    EXPECT_EQ(value("version"), "0.0");
    // This parameter takes the bundle fields without the fallbacks used for version and build, so
    // the separators stay with nothing behind them.
    EXPECT_EQ(value("rn"), "com.parvello.folvara@+");
    // Without a client id the user id comes last.
    EXPECT_EQ(value("cid"), "(absent)");
    EXPECT_EQ(parameters.last().first, "aid");
}

TEST_F(UpdaterFixture, FeedChoice)
{
    const auto updater = makeUpdater(environment());
    EXPECT_EQ(updater->feedURL(), release);
    updater->check(true);
    EXPECT_EQ(updater->feedURL(), betaFeed);
    updater->check(false);
    EXPECT_EQ(updater->feedURL(), release);

    beta = true;
    const auto betaUpdater = makeUpdater(environment());
    EXPECT_EQ(betaUpdater->feedURL(), betaFeed);
    // On a beta build, false does not lead back to the release feed, unlike with the updater
    // above.
    betaUpdater->check(false);
    EXPECT_EQ(betaUpdater->feedURL(), betaFeed);
    EXPECT_EQ(betaUpdater->updateCheckInterval(), 60);
    // Still 240 although beta is true by now: this updater was made and checked while the flag was
    // false, and asking for the interval does not follow the later change.
    EXPECT_EQ(updater->updateCheckInterval(), 240);
    // Lets answers of the checks above come in while both updaters and the announcer still exist.
    QTest::qWait(50);
}

TEST_F(UpdaterFixture, AutomaticDownloadFollowsTheSetting)
{
    const auto updater = makeUpdater(environment());
    EXPECT_FALSE(updater->automaticallyDownloadsUpdates);
    // Writing the key is followed by updateAutomaticUpdatesSettings each time, which carries the
    // value into the updater; an unset key counts as off.
    defaults.set(QStringLiteral("SUAutomaticallyUpdate"), true);
    updater->updateAutomaticUpdatesSettings();
    EXPECT_TRUE(updater->automaticallyDownloadsUpdates);
    defaults.set(QStringLiteral("SUAutomaticallyUpdate"), false);
    updater->updateAutomaticUpdatesSettings();
    EXPECT_FALSE(updater->automaticallyDownloadsUpdates);
}

// The feed on a server on this machine, read by the program's own HTTP client.
class UpdaterFeed : public UpdaterFixture
{
protected:
    std::unique_ptr<Updater> feedUpdater()
    {
        // The URLs must point at the server before makeUpdater hands them to the constructor, as
        // the first request leaves at creation.
        release = server.url(QStringLiteral("/updater-macos2"));
        betaFeed = server.url(QStringLiteral("/updater-macos2-beta"));
        Updater::Environment env = environment();
        env.fetch = {};
        auto updater = makeUpdater(env);
        // The check of creation has been answered before a test's own.
        [this] { QTRY_VERIFY(!server.requests().isEmpty()); }();
        // A request seen by the server is not yet an answer handled here, so a further wait and a
        // second clearing follow. Otherwise a newer release found at creation could count as the
        // test's own announcement.
        QTest::qWait(100);
        announcer->announced.clear();
        announcer->noUpdates.clear();
        return updater;
    }
    HttpTestServer server;
};

TEST_F(UpdaterFeed, ANewerReleaseIsAnnouncedAndNothingDownloaded)
{
    server.setAnswer(QStringLiteral("/updater-macos2"),
                     {200,
                      R"({"items": [
                          {"version": "2.0", "build": "300", "notes": "old",
                           "downloadPage": "https://www.folvara.com/download/2.0"},
                          {"version": "2.2", "build": "400", "notes": "Faster import.",
                           "downloadPage": "https://www.folvara.com/download/"}]})"});
    const auto updater = feedUpdater();
    // The answer was set before the updater existed, so the check at creation read the same feed;
    // this count leaves its request out below.
    const int before = int(server.requests().size());
    const std::optional<platform::UpdateItem> newer = updater->checkNow(true);
    ASSERT_TRUE(newer);
    // The running version is 2.1 with build 345, so 2.0 is older and 2.2 newer. The older item
    // stands first in the feed, so taking the first entry would not do.
    EXPECT_EQ(newer->version, "2.2");
    ASSERT_EQ(announcer->announced.size(), 1);
    EXPECT_EQ(announcer->announced[0].notes, "Faster import.");
    EXPECT_EQ(announcer->announced[0].downloadPage, QUrl("https://www.folvara.com/download/"));
    // One request: the feed, with the parameters; the download page is only offered.
    const QStringList requests = server.requests().mid(before);
    ASSERT_EQ(requests.size(), 1);
    const QUrlQuery query(QUrl(requests[0]).query());
    EXPECT_TRUE(requests[0].startsWith("/updater-macos2?"));
    EXPECT_EQ(query.queryItemValue("aid"), "user1");
    EXPECT_EQ(query.queryItemValue("version"), "2.1");
}

TEST_F(UpdaterFeed, BadFeedsAreLoggedAndNothingIsAnnounced)
{
    struct Case
    {
        const char *name;
        HttpTestServer::Answer answer;
    };
    // The "only older" case repeats version 2.1 with build 300, below the running 345. The "no web
    // page" case offers a higher version, but its page is a file URL, and the item is passed over.
    const Case cases[] = {
        {"not JSON", {200, "<rss><channel></channel></rss>"}},
        {"no items", {200, R"({"version": "9.9"})"}},
        {"only older", {200, R"({"items": [{"version": "2.1", "build": "300",
                                            "downloadPage": "https://x.example/"}]})"}},
        {"no web page", {200, R"({"items": [{"version": "9.9", "build": "1",
                                             "downloadPage": "file:///bin/sh"}]})"}},
        {"server error", {500, "down"}},
    };
    const auto updater = feedUpdater();
    for (const Case &c : cases) {
        server.setAnswer(QStringLiteral("/updater-macos2"), c.answer);
        announcer->noUpdates.clear();
        EXPECT_FALSE(updater->checkNow(true)) << c.name;
        EXPECT_TRUE(announcer->announced.isEmpty()) << c.name;
        EXPECT_EQ(announcer->noUpdates.size(), 1) << c.name;
    }
}

TEST_F(UpdaterFixture, AnUnreachableHostIsReportedToTheUser)
{
    // A local port with no server of this test behind it, so the request is meant to fail without
    // leaving the machine.
    release = QUrl(QStringLiteral("http://127.0.0.1:9/updater-macos2"));
    Updater::Environment env = environment();
    env.fetch = {};
    const auto updater = makeUpdater(env);
    EXPECT_FALSE(updater->checkNow(true));
    ASSERT_EQ(announcer->noUpdates.size(), 1);
    EXPECT_FALSE(announcer->noUpdates[0].isEmpty());
    // A background check tells nothing.
    EXPECT_FALSE(updater->checkNow(false));
    EXPECT_EQ(announcer->noUpdates.size(), 1);
}

} // namespace
