/*
 * Drives a host and its plugins from outside and checks what comes back. Requests go in through
 * the scheme handler and are read from the answered task; page messages go in through the bridge,
 * and events for the page are read from the scripts in the sink. The surface plays the window, the
 * option key and the user's choice in a file panel. Events stay queued until the page's first
 * message, so tests that read them call pageReady() first. Most of the tests run without a
 * library; the one on records opens a real one and saves to it.
 */
#include "Library/library-test-support.h"
#include "Libs/Extensions/notification-names.h"
#include "Platform/Foundation/notification-center.h"
#include "Platform/Store/predicate.h"
#include "Web/Vue/Base/vue-host.h"
#include "Web/Vue/Plugins/bridge-payloads.h"
#include "Web/Vue/Plugins/webview-plugin-env.h"
#include "Web/Vue/Plugins/webview-plugin-files.h"
#include "Web/Vue/Plugins/webview-plugin-tree.h"
#include "support/locale-scope.h"
#include "support/portal-settings-mock.h"
#include "support/test-environment.h"
#include "web-test-support.h"

#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

using webtest::FakeTask;

// A host as a view sets it up: its bridge on a recording sink, a surface, the four plugins.
struct HostFixture
{
    std::shared_ptr<webtest::FakeSink> sink = std::make_shared<webtest::FakeSink>();
    std::shared_ptr<WebViewBridge> bridge = std::make_shared<WebViewBridge>(sink);
    // The host gets the address of this member, so it stands before the host: members are
    // destroyed in reverse order, and the surface outlives the fixture's hold on the host.
    webtest::FakeSurface surface;
    std::shared_ptr<VueHost> host;

    explicit HostFixture(std::shared_ptr<QKFolvaraLibrary> library = nullptr)
    {
        // The lambda holds its own shared pointer to the library. With the default argument it
        // returns null, which is how the tests play a host without a library.
        host = VueHost::create([library] { return library; });
        host->setBridge(bridge);
        host->setSurface(&surface);
        host->setupPlugins();
    }
    // Runs also after a test that cleaned up by itself, so performCleanup() has to bear a second
    // call.
    ~HostFixture() { host->performCleanup(); }

    std::shared_ptr<FakeTask> request(const QString &path, QByteArray method = {},
                                      std::optional<QByteArray> body = std::nullopt)
    {
        auto task = std::make_shared<FakeTask>(QStringLiteral("app-rest://localhost") + path,
                                               std::move(method), std::move(body));
        host->rest()->startTask(task);
        EXPECT_TRUE(task->waitForAnswer()) << path.toStdString();
        return task;
    }
    // The page's first message, then a turn: the queued events arrive.
    void pageReady()
    {
        bridge->didReceiveScriptMessage(
            QStringLiteral("vqAppInterface"),
            QVariantMap {{QStringLiteral("name"), QStringLiteral("ready")}});
        QCoreApplication::processEvents();
    }
    // Returns the payload texts of the events with this name, in the order they were evaluated.
    QStringList eventsNamed(const QString &name) const
    {
        QStringList found;
        const QString prefix
            = QStringLiteral("window.vqAppInterface('") + name + QStringLiteral("', ");
        for (const QString &script : sink->scripts) {
            // Cuts the prefix and the closing parenthesis. For "window.vqAppInterface('updateEnv',
            // {})" the prefix has 35 of 38 characters, so 38 - 35 - 1 = 2 are kept: "{}".
            if (script.startsWith(prefix))
                found.append(script.mid(prefix.size(), script.size() - prefix.size() - 1));
        }
        return found;
    }
};

// A body that is no array fails the test and yields an empty array; the message shows at most its
// first 200 bytes.
QJsonArray arrayOf(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    EXPECT_TRUE(document.isArray()) << body.left(200).toStdString();
    return document.array();
}

QStringList idsOf(const QJsonArray &records)
{
    QStringList ids;
    for (const QJsonValue &record : records)
        ids.append(record.toObject().value(QStringLiteral("_id")).toString());
    // Sorted, so that the result does not depend on the order in which the records were sent.
    ids.sort();
    return ids;
}

TEST(WebPlugins, EnvironmentWithoutLibraryFallsBackToTheLocale)
{
    struct Case
    {
        const char *locale;
        QString currency;
        bool uses24;
        // Counted from Sunday as 1. Qt counts from Monday as 1, so its Monday (1) is expected here
        // as 2 and its Sunday (7) as 1.
        qint64 firstDay;
    };
    const QList<Case> cases {
        {"C", QStringLiteral("USD"), true, 2},
        {"en_US", QStringLiteral("USD"), false, 1},
        {"de_DE", QStringLiteral("EUR"), true, 2},
    };
    for (const Case &c : cases) {
        // Stands before the fixture so that the host is created and asked under the case's locale,
        // and is destroyed after it.
        testsupport::LocaleScope scope(QLocale(QString::fromLatin1(c.locale)));
        HostFixture f;
        const BridgeEnvResponse env = f.host->pluginOfType<PluginEnv>()->makeEnvResponse();
        EXPECT_EQ(env.currencyCode, c.currency) << c.locale;
        // Qt treats a null and an empty string as equal, so either passes.
        EXPECT_EQ(env.cid, QString()) << c.locale;
        EXPECT_EQ(env.uses24HourClock, c.uses24) << c.locale;
        EXPECT_EQ(env.firstDayOfWeek, c.firstDay) << c.locale;
        EXPECT_FALSE(env.did.isEmpty());
    }
}

TEST(WebPlugins, EnvRouteIsCompactAndEqualsTheEvent)
{
    HostFixture f;
    f.pageReady();
    const QStringList events = f.eventsNamed(QStringLiteral("updateEnv"));
    ASSERT_EQ(events.size(), 1);
    // The event's JSON is spread over lines while the route's is not, so the two can't be compared
    // as text. Both are parsed below and compared as values.
    EXPECT_TRUE(events.first().contains(QLatin1Char('\n')));
    const auto task = f.request(QStringLiteral("/env"));
    EXPECT_FALSE(task->data.contains('\n'));
    EXPECT_EQ(task->response.header(QStringLiteral("Content-Type")),
              QStringLiteral("application/json"));
    EXPECT_EQ(BridgeEnvResponse::fromJSONString(QString::fromUtf8(task->data)),
              BridgeEnvResponse::fromJSONString(events.first()));
}

TEST(WebPlugins, AppearanceChangeSendsTheNewMode)
{
    HostFixture f;
    f.pageReady();
    f.host->pluginOfType<PluginEnv>()->appearanceChanged(
        true, {{QStringLiteral("labelColor"), QStringLiteral("#ffffff")}});
    // The event is evaluated on a later turn; without this one only the first updateEnv would be
    // in the sink.
    QCoreApplication::processEvents();
    const QStringList events = f.eventsNamed(QStringLiteral("updateEnv"));
    // The first came with pageReady(), the second from the change.
    ASSERT_EQ(events.size(), 2);
    const BridgeEnvResponse env = BridgeEnvResponse::fromJSONString(events.last());
    EXPECT_EQ(env.appearanceMode, QStringLiteral("dark"));
    EXPECT_EQ(env.systemColors.value(QStringLiteral("labelColor")), QStringLiteral("#ffffff"));
}

// Registered to run under dbus-run-session (tests/CMakeLists.txt): the desktop's switch reaches
// the page through the portal, as a user meets it.
TEST(SessionBus, PortalSwitchToDarkReachesThePageOnce)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    // Registered before the host exists, so that the portal is already there while the plugins are
    // set up.
    MockPortal portal;
    ASSERT_TRUE(portal.registered);
    HostFixture f;
    f.pageReady();
    ASSERT_EQ(f.eventsNamed(QStringLiteral("updateEnv")).size(), 1);
    EXPECT_EQ(BridgeEnvResponse::fromJSONString(f.eventsNamed(QStringLiteral("updateEnv")).first())
                  .appearanceMode,
              QStringLiteral("light"));

    portal.change(1);
    const auto updates = [&] { return f.eventsNamed(QStringLiteral("updateEnv")).size(); };
    QElapsedTimer timer;
    timer.start();
    // Ends as soon as the second event is there, or after 3 s. A timeout is not reported here; the
    // count at the end of the test catches it.
    while (updates() < 2 && timer.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // A repeated signal of the same scheme is no change.
    portal.change(1);
    timer.restart();
    // That nothing comes can't be waited for, so a third event gets 300 ms to show up and would
    // break the count below.
    while (timer.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const QStringList events = f.eventsNamed(QStringLiteral("updateEnv"));
    ASSERT_EQ(events.size(), 2);
    const BridgeEnvResponse env = BridgeEnvResponse::fromJSONString(events.last());
    EXPECT_EQ(env.appearanceMode, QStringLiteral("dark"));
    EXPECT_FALSE(env.systemColors.isEmpty());
}

TEST(WebPlugins, ExportSavesWhereTheUserChose)
{
    // Shared by the cases; each writes to a file named after its label, so none finds the file of
    // another.
    const QString folder = testenv::makeTempFolder(QStringLiteral("export"));
    struct Case
    {
        const char *label;
        QString query;
        std::optional<QByteArray> body;
        bool hasWindow;
        bool choose;
        int status; // 201 or 404
        QString proposed; // the name the panel showed; empty: no panel
    };
    // The status and the panel are independent. A cancelled save shows the panel with "a.txt" and
    // still answers 404, while the last three cases answer 404 without showing one. In the third
    // case the query decodes to "../../evil.txt", of which only "evil.txt" may be proposed.
    const QList<Case> cases {
        {"confirmed", QStringLiteral("?name=report.csv"), QByteArray("a;b"), true, true, 201,
         QStringLiteral("report.csv")},
        {"no name proposes untitled.bin", QString(), QByteArray("x"), true, true, 201,
         QStringLiteral("untitled.bin")},
        {"a path as name keeps its file name", QStringLiteral("?name=..%2F..%2Fevil.txt"),
         QByteArray("x"), true, true, 201, QStringLiteral("evil.txt")},
        {"cancelled", QStringLiteral("?name=a.txt"), QByteArray("x"), true, false, 404,
         QStringLiteral("a.txt")},
        {"no body", QStringLiteral("?name=a.txt"), std::nullopt, true, true, 404, QString()},
        {"meant for this program", QStringLiteral("?open=folvara"), QByteArray("x"), true, true,
         404, QString()},
        {"no window", QString(), QByteArray("x"), false, true, 404, QString()},
    };
    for (const Case &c : cases) {
        HostFixture f;
        f.surface.hasWindow = c.hasWindow;
        const QString target = folder + QStringLiteral("/") + QString::fromLatin1(c.label);
        QFile::remove(target);
        // Also set for the cases that must not show a panel: if one were shown by mistake, the
        // surface would give it a target. Unset, it cancels.
        if (c.choose)
            f.surface.chosen = QUrl::fromLocalFile(target);
        const auto task = f.request(QStringLiteral("/export") + c.query, "POST", c.body);
        EXPECT_EQ(f.surface.savePanels,
                  c.proposed.isEmpty() ? QStringList() : QStringList {c.proposed})
            << c.label;
        // Success is checked by the answer and the bytes on disk, failure by the error and the
        // absence of a file.
        if (c.status == 201) {
            EXPECT_EQ(task->response.statusCode, 201) << c.label;
            EXPECT_EQ(task->response.header(QStringLiteral("Content-Type")),
                      QStringLiteral("application/json"));
            EXPECT_EQ(QJsonDocument::fromJson(task->data).object(),
                      (QJsonObject {{QStringLiteral("success"), true}}))
                << c.label;
            QFile written(target);
            ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << c.label;
            // The body may be dereferenced because the cases with status 201 all have one.
            EXPECT_EQ(written.readAll(), *c.body) << c.label;
        } else {
            // Asserted, not just expected, because the error is dereferenced next.
            ASSERT_TRUE(task->error) << c.label;
            EXPECT_EQ(task->error->code, 404) << c.label;
            EXPECT_EQ(task->error->description, QStringLiteral("Fail")) << c.label;
            EXPECT_FALSE(QFile::exists(target)) << c.label;
        }
    }
}

TEST(WebPlugins, FilesComeOnlyFromThePickerOrTheWeb)
{
    const QString folder = testenv::makeTempFolder(QStringLiteral("pick"));
    const QString picked = folder + QStringLiteral("/scan.pdf");
    {
        QFile file(picked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4 x");
    }
    // One host serves the whole test, as the order counts: the same file address is refused before
    // the user picks the file and served afterwards.
    HostFixture f;
    const QString pickedUrl = QUrl::fromLocalFile(picked).toString();
    // Encoded so that the colon and the slashes of the address travel as one query value.
    const auto beforePicking = f.request(QStringLiteral("/import?url=")
                                         + QString::fromLatin1(QUrl::toPercentEncoding(pickedUrl)));
    EXPECT_EQ(beforePicking->error->code, 404);

    f.surface.chosen = QUrl::fromLocalFile(picked);
    const auto file = f.request(QStringLiteral("/file?accept=application/pdf,,image/png"));
    EXPECT_EQ(file->response.header(QStringLiteral("x-app-filename")), QStringLiteral("scan.pdf"));
    EXPECT_EQ(file->response.header(QStringLiteral("Content-Type")),
              QStringLiteral("application/pdf"));
    EXPECT_EQ(file->data, QByteArrayLiteral("%PDF-1.4 x"));
    // Exactly one panel so far: the refused import before it must not have opened any.
    ASSERT_EQ(f.surface.openPanels.size(), 1);
    // The accept list has three parts, "application/pdf", an empty one and "image/png"; the empty
    // one is dropped, which leaves two.
    EXPECT_EQ(f.surface.openPanels.first()->size(), 2);

    const auto afterPicking = f.request(QStringLiteral("/import?url=")
                                        + QString::fromLatin1(QUrl::toPercentEncoding(pickedUrl)));
    EXPECT_EQ(afterPicking->data, QByteArrayLiteral("%PDF-1.4 x"));
    // An import gives the same bytes but, unlike the picker's answer, no file name.
    EXPECT_EQ(afterPicking->response.header(QStringLiteral("x-app-filename")), QString());

    // A file has been picked by now, yet another local path is still refused: the pick opens that
    // one file and not the file scheme. The last entry is an empty address.
    for (const QString &url : {QStringLiteral("file:///etc/passwd"), QStringLiteral("ftp://x/y"),
                               QStringLiteral("data:text/plain,abc"), QString()}) {
        const auto refused = f.request(QStringLiteral("/import?url=")
                                       + QString::fromLatin1(QUrl::toPercentEncoding(url)));
        ASSERT_TRUE(refused->error) << url.toStdString();
        EXPECT_EQ(refused->error->code, 404) << url.toStdString();
        EXPECT_TRUE(refused->data.isEmpty()) << url.toStdString();
    }

    // From here on the panel plays a cancel.
    f.surface.chosen.reset();
    const auto cancelled = f.request(QStringLiteral("/file"));
    EXPECT_EQ(cancelled->error->code, 404);
    // Without an accept parameter the panel gets no list at all. This also shows that a second
    // panel opened, since the first entry does hold a list.
    EXPECT_FALSE(f.surface.openPanels.last().has_value());
}

TEST(WebPlugins, AcceptListsKeepKnownTypesInOrder)
{
    EXPECT_EQ(
        PluginFiles::contentTypesForAccept(QStringLiteral("application/pdf,,image/png")).size(), 2);
    // A type that isn't known is dropped like an empty part, so a list may end up empty without
    // being an error.
    EXPECT_TRUE(PluginFiles::contentTypesForAccept(QStringLiteral("no/such-type-here")).isEmpty());
    EXPECT_TRUE(PluginFiles::contentTypesForAccept(QStringLiteral(",,")).isEmpty());
}

TEST(WebPlugins, SelectTreeItemChoosesAFilterOnlyWithOptionAndAKnownKind)
{
    struct Case
    {
        QString value;
        bool option;
        QString node; // the node selected, or empty when a filter is chosen
        QString filter; // the filter's format
    };
    // A filter needs the option key as the surface reports it; the message's own "alt" does not
    // decide. The first case has alt true but no key and selects the node, the second has alt
    // false with the key and filters. Kinds are matched by case, so "Category" falls back to the
    // node, as do "document" and a missing type. For "notpaid" the filter is fixed and the id
    // plays no part.
    const QList<Case> cases {
        {QStringLiteral(R"({"id":"c1","type":"contact","alt":true})"),
         false,
         QStringLiteral("c1"),
         {}},
        {QStringLiteral(R"({"id":"c1","type":"contact","alt":false})"),
         true,
         {},
         QStringLiteral("contact == \"c1\"")},
        {QStringLiteral(R"({"id":"k1","type":"categories","alt":false})"),
         true,
         {},
         QStringLiteral("category == \"k1\"")},
        {QStringLiteral(R"({"id":"k1","type":"Category","alt":true})"),
         true,
         QStringLiteral("k1"),
         {}},
        {QStringLiteral(R"({"id":"d1","type":"document","alt":true})"),
         true,
         QStringLiteral("d1"),
         {}},
        {QStringLiteral(R"({"id":"ignored","type":"notpaid","alt":true})"),
         true,
         {},
         QStringLiteral("paymentDate == nil AND doctype == nil")},
        {QStringLiteral(R"({"id":"x","alt":true})"), true, QStringLiteral("x"), {}},
    };
    for (const Case &c : cases) {
        HostFixture f;
        f.surface.optionDown = c.option;
        QStringList nodes;
        QStringList filters;
        // The centre is shared by the whole process, and the observers hold references to this
        // iteration's lists. They have to be removed before the lists go out of scope.
        auto &centre = platform::NotificationCenter::defaultCenter();
        const auto nodeToken = centre.addObserver(
            NotificationName::vqShouldSelectTreeNode, nullptr, {},
            [&](const platform::Notification &n) {
                nodes.append(n.userInfo.value(NotificationName::objectKey).toString());
            });
        const auto filterToken
            = centre.addObserver(NotificationName::vqShouldSelectFilter, nullptr, {},
                                 [&](const platform::Notification &n) {
                                     // The same key carries a predicate here and the node's id in
                                     // the other notification.
                                     filters.append(n.userInfo.value(NotificationName::objectKey)
                                                        .value<platform::Predicate>()
                                                        .predicateFormat());
                                 });
        f.bridge->didReceiveScriptMessage(
            QStringLiteral("vqAppInterface"),
            QVariantMap {{QStringLiteral("name"), QStringLiteral("selectTreeItem")},
                         {QStringLiteral("value"), c.value}});
        // No turn of the loop lies between the message and this line, so the observers must have
        // been called while the message was handled.
        centre.removeObserver(nodeToken);
        centre.removeObserver(filterToken);
        // An empty node in the table means that no node notification may come at all, not one with
        // an empty id.
        EXPECT_EQ(nodes, c.node.isEmpty() ? QStringList() : QStringList {c.node})
            << c.value.toStdString();
        EXPECT_EQ(filters.size(), c.filter.isEmpty() ? 0 : 1) << c.value.toStdString();
        // The size check above doesn't stop the test, so first() needs this guard.
        if (!c.filter.isEmpty() && !filters.isEmpty()) {
            // Both sides are parsed, so that a different spelling of the same predicate does not
            // count as a difference.
            EXPECT_EQ(platform::Predicate::fromFormat(filters.first()),
                      platform::Predicate::fromFormat(c.filter))
                << filters.first().toStdString();
        }
    }
    // A value that does not read selects nothing.
    HostFixture f;
    QStringList nodes;
    auto &centre = platform::NotificationCenter::defaultCenter();
    // Adds an entry for any notification, whatever it carries, so an empty list proves that none
    // came.
    const auto token
        = centre.addObserver(NotificationName::vqShouldSelectTreeNode, nullptr, {},
                             [&](const platform::Notification &) { nodes.append(""); });
    // This value lacks "alt" and must not read, whereas the last case of the table lacks "type"
    // and does.
    f.bridge->didReceiveScriptMessage(
        QStringLiteral("vqAppInterface"),
        QVariantMap {{QStringLiteral("name"), QStringLiteral("selectTreeItem")},
                     {QStringLiteral("value"), QStringLiteral(R"({"id":"x","type":"tag"})")}});
    centre.removeObserver(token);
    EXPECT_TRUE(nodes.isEmpty());
}

// A library made by our own code: open, ready, with records saved through its main context.
struct LibraryFixture
{
    // The library is opened through the shell, so the shell comes first and is destroyed last.
    libtest::Shell shell;
    std::shared_ptr<QKFolvaraLibrary> library = shell.openReady(libtest::makeLibraryFolder());

    // The record stays unsaved until the caller saves the library, so several inserts can share
    // one save. The uid also serves as title unless the values, which are set afterwards, bring
    // another.
    platform::ManagedObjectPtr insert(const QString &entity, const QString &uid,
                                      const QVariantMap &values = {})
    {
        const auto record = library->mainContext()->insertNewObject(entity);
        record->setValue(u"uid", uid);
        record->setValue(u"title", uid);
        for (auto it = values.begin(); it != values.end(); ++it)
            record->setValue(it.key(), it.value());
        return record;
    }
};

TEST(WebPlugins, AllKeepsArchivedDropsDeletedAndUpdatesGiveTheChangedOnce)
{
    LibraryFixture lib;
    // Stops here if the library did not open, since insert() dereferences it.
    ASSERT_TRUE(lib.library);
    lib.insert(QStringLiteral("DocumentSchema"), QStringLiteral("doc-live"));
    lib.insert(QStringLiteral("DocumentSchema"), QStringLiteral("doc-archived"),
               {{QStringLiteral("archived"), true}});
    const auto gone = lib.insert(QStringLiteral("DocumentSchema"), QStringLiteral("doc-gone"));
    lib.insert(QStringLiteral("ContactSchema"), QStringLiteral("contact-1"));
    lib.library->saveDocument();
    // Lets whatever the first save left pending run before the host exists, so that the burst
    // below is what the host reports.
    QCoreApplication::processEvents();

    HostFixture f(lib.library);
    f.pageReady();
    // Three saves in a burst: one notice, their records once.
    gone->setValue(u"deleted_", true);
    // The record is marked, not removed. That is why the updates can still report it while the
    // full list leaves it out.
    lib.library->saveDocument();
    lib.insert(QStringLiteral("TagSchema"), QStringLiteral("tag-1"));
    lib.library->saveDocument();
    lib.insert(QStringLiteral("CategorySchema"), QStringLiteral("cat-1"));
    lib.library->saveDocument();
    // The loop has not turned since the first of the three saves, so their notices can be merged
    // into one.
    ASSERT_TRUE(dbtest::waitOnMainThread(
        [&] { return !f.eventsNamed(QStringLiteral("updatesAvailable")).isEmpty(); }));
    const QDeadlineTimer settle(300);
    // A second notice would come late, if at all; it gets 300 ms before the count.
    while (!settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The notice carries no records, just null; they are fetched through the updates route.
    EXPECT_EQ(f.eventsNamed(QStringLiteral("updatesAvailable")),
              QStringList {QStringLiteral("null")});

    const QJsonArray all = arrayOf(f.request(QStringLiteral("/all"))->data);
    const QStringList allIds = idsOf(all);
    EXPECT_TRUE(allIds.contains(QStringLiteral("doc-live")));
    EXPECT_TRUE(allIds.contains(QStringLiteral("doc-archived")));
    EXPECT_TRUE(allIds.contains(QStringLiteral("contact-1")));
    EXPECT_FALSE(allIds.contains(QStringLiteral("doc-gone")));

    const QJsonArray updates = arrayOf(f.request(QStringLiteral("/updates"))->data);
    const QStringList updateIds = idsOf(updates);
    // Tests for membership instead of an exact list, so other records in the answer would not
    // matter.
    EXPECT_TRUE(updateIds.contains(QStringLiteral("doc-gone")));
    EXPECT_TRUE(updateIds.contains(QStringLiteral("tag-1")));
    EXPECT_TRUE(updateIds.contains(QStringLiteral("cat-1")));
    for (const QJsonValue &record : updates) {
        // The check above has shown that this record is in the answer, so the loop can't pass by
        // never finding it.
        if (record.toObject().value(QStringLiteral("_id")) == QStringLiteral("doc-gone")) {
            EXPECT_TRUE(record.toObject().value(QStringLiteral("_deleted")).toBool());
        }
    }
    // Reading the updates uses them up: a second request finds nothing and gives an empty array.
    EXPECT_EQ(f.request(QStringLiteral("/updates"))->data, QByteArrayLiteral("[]"));
}

TEST(WebPlugins, WithoutLibraryRecordsAreAnEmptyArray)
{
    HostFixture f;
    // The exact bytes matter: a failed task would leave the data empty, and request() alone would
    // accept it, since a failure is an answer too.
    EXPECT_EQ(f.request(QStringLiteral("/all"))->data, QByteArrayLiteral("[]"));
    EXPECT_EQ(f.request(QStringLiteral("/updates"))->data, QByteArrayLiteral("[]"));
}

TEST(WebPlugins, CleanupRunsOnceAndLeavesPluginsDetached)
{
    HostFixture f;
    // Gives the cleanup something to drop; otherwise the empty result of takeChanged() would prove
    // nothing.
    f.host->insertChanged({QStringLiteral("a")});
    f.host->performCleanup();
    EXPECT_TRUE(f.host->didPerformCleanup());
    EXPECT_TRUE(f.host->pm().plugins().empty());
    EXPECT_TRUE(f.host->takeChanged().isEmpty());
    // The host lets go of its bridge, though the fixture still holds it.
    EXPECT_EQ(f.host->bridge(), nullptr);
    // Second call; the fixture's destructor makes a third.
    f.host->performCleanup();
}

} // namespace
