// The web-app views for real: the built web application in the web engine, over the channel
// and the schemes, with a library made by the program's own code.
#include "Database/CoreData/fetch-records.h"
#include "Database/Schema/document-schema.h"
#include "Library/library-test-support.h"
#include "Libs/Extensions/notification-names.h"
#include "Platform/Foundation/decimal.h"
#include "Platform/Foundation/notification-center.h"
#include "Platform/Foundation/user-defaults.h"
#include "Settings/UserDefaults/user-defaults-shared.h"
#include "Web/Vue/App/Views/vue-app-window-controller.h"
#include "Web/Vue/App/Views/vue-view-controller.h"
#include "Web/Webview/Views/drop-web-view.h"
#include "Web/Webview/Views/web-app-page.h"
#include "Web/Webview/web-app-profile.h"
#include "Web/Webview/webview-bridge.h"
#include "support/fit-check.h"
#include "support/test-environment.h"
#include "support/url-recorder.h"
#include "web-page-support.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

using webtest::evaluate;
using webtest::waitInPage;

// Runs a fetch in the page and waits for "status text" or "rejected status message".
QString fetchInPage(QWebEnginePage *page, const QString &call)
{
    // A script's value comes back at once, without waiting for a promise, so the outcome is parked
    // in window.__r. It is reset first, or the answer of an earlier call would be taken for this
    // one. The final "1" gives the script a plain value to return in place of the promise.
    evaluate(page,
             QStringLiteral("window.__r = undefined; ") + call
                 + QStringLiteral(
                     ".then(async r => { window.__r = r.status + ' ' + (await r.text()); },"
                     " e => { window.__r = 'rejected ' + e.status + ' ' + e.message; }); 1"));
    // The result of this wait is not checked. If no answer comes, the string returned below is
    // empty and the caller's comparison fails.
    waitInPage(page, QStringLiteral("window.__r !== undefined"));
    return evaluate(page, QStringLiteral("window.__r")).toString();
}

struct PageFixture
{
    // The shell is declared first because it opens the library. Members are destroyed in reverse,
    // so the library pointer is let go before the shell.
    libtest::Shell shell;
    std::shared_ptr<QKFolvaraLibrary> library = shell.openReady(libtest::makeLibraryFolder());

    // The title is the uid unless `values` has one of its own, as those are set last. Nothing is
    // saved here; callers insert what they need and then call saveDocument().
    void insertDocument(const QString &uid, const QVariantMap &values = {})
    {
        const auto record = library->mainContext()->insertNewObject(u"DocumentSchema");
        record->setValue(u"uid", uid);
        record->setValue(u"title", uid);
        for (auto it = values.begin(); it != values.end(); ++it)
            record->setValue(it.key(), it.value());
    }
};

// A web-app view shown in a window of its own.
struct ShownView
{
    VueViewController *controller;
    QWidget window;

    explicit ShownView(std::shared_ptr<QKFolvaraLibrary> library)
        : controller(new VueViewController(std::move(library)))
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(controller->view());
        window.resize(1000, 700);
        window.show();
    }
    // The destructor's body runs before the members are destroyed, so the controller is released
    // while the window that holds its view still exists.
    ~ShownView() { controller->release(); }
    // Not for use after the controller's performCleanup(), which leaves webView() null.
    QWebEnginePage *page() const { return controller->webView()->page(); }
};

// A script expression and not a number: tests append a comparison such as " === 2" and let
// waitInPage repeat it until it holds.
const QString rows = QStringLiteral("document.querySelectorAll('tbody tr.doc').length");

TEST(WebHost, ThePageShowsTheLibraryAndStaysCurrent)
{
    // Without the built web application there is nothing to load, so the test stops here and does
    // not run into one wait after another.
    ASSERT_FALSE(vqWebContentFolder().isEmpty());
    PageFixture f;
    ASSERT_TRUE(f.library);
    f.insertDocument(QStringLiteral("doc-a"));
    f.insertDocument(QStringLiteral("doc-archived"), {{QStringLiteral("archived"), true}});
    f.insertDocument(QStringLiteral("doc-gone"), {{QStringLiteral("deleted_"), true}});
    f.library->saveDocument();

    ShownView shown(f.library);
    // Three documents were saved and two rows are expected: the archived one is listed, the one
    // marked deleted is not.
    ASSERT_TRUE(waitInPage(shown.page(), rows + QStringLiteral(" === 2")));
    // The page's first message made the bridge ready and the queued events went out.
    EXPECT_TRUE(shown.controller->bridge()->bridgeReady());
    EXPECT_TRUE(shown.controller->bridge()->beforeReadyQueue().isEmpty());
    EXPECT_EQ(evaluate(shown.page(), QStringLiteral("document.documentElement.dataset.appearance")),
              QVariant(QStringLiteral("light")));

    // Saved after the page has its rows. Nothing here reloads the page, so a third row can appear
    // only if the change is passed on to it.
    f.insertDocument(QStringLiteral("doc-new"));
    f.library->saveDocument();
    EXPECT_TRUE(waitInPage(shown.page(), rows + QStringLiteral(" === 3")));
}

// The table's dates stay whole in a narrow window and a wide one; the text columns may elide.
TEST(WebHost, TheTablesDatesAndAmountsStayWholeAtEveryWidth)
{
    PageFixture f;
    ASSERT_TRUE(f.library);
    // A date with two digits for day and month and an amount with six digits before the point make
    // wide cells, so a column that is too narrow shows up.
    f.insertDocument(QStringLiteral("doc-a"),
                     {{QStringLiteral("date"), QDateTime(QDate(2026, 12, 21), QTime(12, 0))},
                      {QStringLiteral("currencyCode"), QStringLiteral("USD")},
                      {QStringLiteral("amount"),
                       QVariant::fromValue(*platform::Decimal::fromString(u"950000.00"))}});
    f.library->saveDocument();
    ShownView shown(f.library);
    ASSERT_TRUE(waitInPage(shown.page(), rows + QStringLiteral(" === 1")));
    for (const int width : {800, 1400}) {
        shown.window.resize(width, 600);
        // The new size reaches the page some time after resize(). Measuring before the page
        // reports this width would check the layout of the previous one.
        ASSERT_TRUE(
            waitInPage(shown.page(),
                       QStringLiteral("document.documentElement.clientWidth === %1").arg(width)));
        // The amount must be on the page before cells are measured, and with its grouping:
        // 950000.00 is shown as 950,000.00.
        ASSERT_TRUE(waitInPage(shown.page(),
                               QStringLiteral("document.querySelector('td.num').textContent"
                                              ".includes('950,000.00')")));
        QStringList datesCut;
        // The check names each cut element in the window, but the text columns may elide, so just
        // the date and amount cells count. The pattern for td.num has no closing space and so also
        // matches a cell with further classes.
        for (const QString &problem : fitcheck::cutOffWidgets(&shown.window)) {
            if (problem.contains(QStringLiteral(" element td.day "))
                || problem.contains(QStringLiteral(" element td.num")))
                datesCut.append(problem);
        }
        EXPECT_TRUE(datesCut.isEmpty()) << width << ": " << datesCut.join(u'\n').toStdString();
    }
}

TEST(WebHost, TabWalksThePagesControlsInOrderAndShiftTabWalksBack)
{
    PageFixture f;
    // The contact adds a control named "ACME" to the page, which the expected tab order below
    // counts on.
    const auto contact = f.library->mainContext()->insertNewObject(u"ContactSchema");
    contact->setValue(u"uid", QStringLiteral("contact-acme"));
    contact->setValue(u"title", QStringLiteral("ACME"));
    f.insertDocument(QStringLiteral("doc-a"));
    f.library->saveDocument();
    ShownView shown(f.library);
    ASSERT_TRUE(waitInPage(shown.page(), rows + QStringLiteral(" === 1")));
    // Rows and contact names are awaited separately. A Tab pressed before the contact is there
    // would follow a different order.
    ASSERT_TRUE(waitInPage(
        shown.page(), QStringLiteral("document.body && document.body.innerText.includes('ACME')")));

    // The web view passes its focus to an inner widget, and it is this widget that takes keyboard
    // and mouse input for the page.
    QWidget *target = shown.controller->webView()->focusProxy();
    ASSERT_NE(target, nullptr);
    shown.window.activateWindow();
    target->setFocus();
    // Gives the first word of the focused control's label, or of its text if it has no label, and
    // an empty string while the body has the focus. The lists below therefore hold "Not" or
    // "Search" and not the full wording.
    const QString focused = QStringLiteral(
        "(() => { const e = document.activeElement; if (!e || e === document.body) return '';"
        " return (e.getAttribute('aria-label') || e.textContent).trim().split(/\\s+/)[0]; })()");
    // Focus is recognised by that first word. Two neighbours that begin with the same word would
    // look like no move at all, and the wait would run to its end.
    const auto press = [&](Qt::KeyboardModifiers modifiers) {
        const QString before = evaluate(shown.page(), focused).toString();
        QTest::keyClick(target, Qt::Key_Tab, modifiers);
        // The key travels to the renderer; wait until the focus has moved.
        waitInPage(shown.page(), focused + QStringLiteral(" !== '") + before + QStringLiteral("'"));
        return evaluate(shown.page(), focused).toString();
    };
    QStringList forward;
    for (int i = 0; i < 4; ++i)
        forward.append(press(Qt::NoModifier));
    // The first Tab goes from the page itself to "All", the fourth to "Search". One Shift+Tab from
    // there must lead back to "ACME", the third stop.
    EXPECT_EQ(forward,
              (QStringList {QStringLiteral("All"), QStringLiteral("Not"), QStringLiteral("ACME"),
                            QStringLiteral("Search")}));
    EXPECT_EQ(press(Qt::ShiftModifier), QStringLiteral("ACME"));
}

TEST(WebHost, AClickOnARecordSelectsItsNodeAndTheViewReadsAltFromTheKeyboard)
{
    PageFixture f;
    const auto contact = f.library->mainContext()->insertNewObject(u"ContactSchema");
    contact->setValue(u"uid", QStringLiteral("contact-acme"));
    contact->setValue(u"title", QStringLiteral("ACME"));
    f.library->saveDocument();
    ShownView shown(f.library);
    ASSERT_TRUE(waitInPage(
        shown.page(), QStringLiteral("document.body && document.body.innerText.includes('ACME')")));
    // The rectangle is in page coordinates measured from the visible area's corner. They can serve
    // as widget coordinates because the page fills the view and is not zoomed.
    const QVariantList box
        = evaluate(shown.page(),
                   QStringLiteral("(() => { const b = [...document.querySelectorAll("
                                  "'nav button')].find(e => e.textContent.trim() "
                                  "=== 'ACME'); const r = b.getBoundingClientRect();"
                                  " return [r.x + r.width / 2, r.y + r.height / 2];"
                                  " })()"))
              .toList();
    // If the button is not found the script fails and the list is empty, so this guards the two
    // reads below.
    ASSERT_EQ(box.size(), 2);
    const QPoint middle(qRound(box[0].toDouble()), qRound(box[1].toDouble()));

    QStringList nodes;
    auto &centre = platform::NotificationCenter::defaultCenter();
    // Registered before the click so that the notification cannot be missed. The lambda writes to
    // the local `nodes`, which is why the observer is removed again within the test.
    const auto nodeToken = centre.addObserver(
        NotificationName::vqShouldSelectTreeNode, nullptr, {},
        [&](const platform::Notification &n) {
            nodes.append(n.userInfo.value(NotificationName::objectKey).toString());
        });
    QWidget *target = shown.controller->webView()->focusProxy();
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, middle);
    // The wait's own result is not needed: if nothing arrives, `nodes` is still empty and the
    // comparison fails.
    dbtest::waitOnMainThread([&] { return !nodes.isEmpty(); });
    EXPECT_EQ(nodes, QStringList {QStringLiteral("contact-acme")});
    centre.removeObserver(nodeToken);

    // The view answers the plugin's question about Alt from the window system's keyboard state
    // (the plugin's filter branch is tested on a recording surface). The key goes to the window
    // beside the page: the engine hands keys it leaves alone back to the view later, with
    // modifiers of its own, which would race with the question here.
    target->clearFocus();
    QWindow *window = shown.window.windowHandle();
    QTest::keyPress(window, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_TRUE(shown.controller->isOptionKeyDown());
    // The release is part of the check and also keeps Alt from staying pressed for whatever runs
    // next.
    QTest::keyRelease(window, Qt::Key_Alt, Qt::NoModifier);
    EXPECT_FALSE(shown.controller->isOptionKeyDown());
}

TEST(WebHost, RESTAnswersReachThePageWithStatusAndText)
{
    PageFixture f;
    ShownView shown(f.library);
    // The toolbar is there once the web application has started, so the fetches below run in its
    // page and not in an empty document.
    ASSERT_TRUE(waitInPage(shown.page(), QStringLiteral("document.querySelector('.toolbar')")));

    // Compares the beginning alone, because the device id that follows differs from one machine to
    // another.
    EXPECT_TRUE(fetchInPage(shown.page(), QStringLiteral("fetch('app-rest://localhost/env')"))
                    .startsWith(QStringLiteral("200 {\"did\":")));
    // A path outside the library is refused with the same answer as the unknown route below, so
    // the page learns nothing about the file.
    EXPECT_EQ(fetchInPage(shown.page(),
                          QStringLiteral("fetch('app-rest://localhost/import?url=' + "
                                         "encodeURIComponent('file:///etc/passwd'))")),
              QStringLiteral("rejected 404 Fail"));
    EXPECT_EQ(fetchInPage(shown.page(), QStringLiteral("fetch('app-rest://localhost/nowhere')")),
              QStringLiteral("rejected 404 Fail"));

    // The export's save panel: confirmed answers 201, cancelled 404.
    const QString target
        = testenv::makeTempFolder(QStringLiteral("export")) + QStringLiteral("/untitled.bin");
    // Has to be called before the fetch: fetchInPage does not return until the panel is answered,
    // so the answer is scheduled first and runs while the fetch waits. `accept` is copied because
    // the timer fires after this call has returned; `target` lives in the test and can be held by
    // reference.
    const auto answerPanel = [&](bool accept) {
        QTimer::singleShot(0, [&, accept] {
            dbtest::waitOnMainThread([&] {
                // The panel opens only when the request has reached the program, so the top-level
                // widgets are searched again and again until one with this name is visible.
                for (QWidget *widget : QApplication::topLevelWidgets()) {
                    auto *panel = qobject_cast<QFileDialog *>(widget);
                    if (panel && panel->objectName() == QLatin1String("vqSavePanel")
                        && panel->isVisible()) {
                        // The request names no file, and this is the name the panel then offers.
                        EXPECT_EQ(panel->findChild<QLineEdit *>()->text(),
                                  QStringLiteral("untitled.bin"));
                        if (accept) {
                            panel->setDirectory(QFileInfo(target).absolutePath());
                            // accept() is protected in QFileDialog, so it is called by name
                            // through the meta-object; reject() is public.
                            QMetaObject::invokeMethod(panel, "accept");
                        } else {
                            panel->reject();
                        }
                        return true;
                    }
                }
                return false;
            });
        });
    };
    answerPanel(true);
    EXPECT_EQ(fetchInPage(shown.page(),
                          QStringLiteral("fetch('app-rest://localhost/export', "
                                         "{method: 'POST', body: 'abc'})")),
              QStringLiteral("201 {\n  \"success\": true\n}"));
    // The answer 201 alone would not prove that anything was stored, so the file is read back and
    // must hold the request's body unchanged.
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArrayLiteral("abc"));
    answerPanel(false);
    EXPECT_EQ(fetchInPage(shown.page(),
                          QStringLiteral("fetch('app-rest://localhost/export', "
                                         "{method: 'POST', body: 'abc'})")),
              QStringLiteral("rejected 404 Fail"));
}

TEST(WebHost, OutsideAddressesGoToTheBrowserAndForeignPagesGetNoBridge)
{
    EXPECT_EQ(WebAppPage::navigationPolicy(QUrl(QStringLiteral("https://example.com/x"))),
              WebAppPage::Policy::openExternally);
    // The host alone does not make an address the program's own: http on localhost goes to the
    // browser as well, while app-http on localhost stays in the view.
    EXPECT_EQ(
        WebAppPage::navigationPolicy(QUrl(QStringLiteral("http://localhost:8080/index.html"))),
        WebAppPage::Policy::openExternally);
    EXPECT_EQ(WebAppPage::navigationPolicy(QUrl(QStringLiteral("mailto:a@b.c"))),
              WebAppPage::Policy::allow);
    EXPECT_EQ(WebAppPage::navigationPolicy(QUrl(QStringLiteral("app-http://localhost/x.html"))),
              WebAppPage::Policy::allow);

    PageFixture f;
    // Must be in place before the page navigates, as it receives the address that would otherwise
    // open in a real browser.
    UrlRecorder browser;
    ShownView shown(f.library);
    ASSERT_TRUE(waitInPage(shown.page(), QStringLiteral("document.querySelector('.toolbar')")));
    evaluate(shown.page(), QStringLiteral("location.href = 'https://example.com/x'; 1"));
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return !browser.opened.isEmpty(); }));
    EXPECT_EQ(browser.opened, QList<QUrl> {QUrl(QStringLiteral("https://example.com/x"))});
    // After the hand-off the view still shows the application: the navigation went out and was not
    // followed here too.
    EXPECT_EQ(shown.page()->url().scheme(), QStringLiteral("app-http"));

    // A page from a file has the shim's functions but reaches nothing.
    const QString html
        = testenv::makeTempFolder(QStringLiteral("page")) + QStringLiteral("/p.html");
    {
        QFile file(html);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<html><body>x</body></html>");
    }
    ShownView foreign(f.library);
    foreign.controller->webView()->load(QUrl::fromLocalFile(html));
    // The view may still be showing the application's own page. Waiting for the file: address
    // makes sure the calls below come from the foreign one.
    ASSERT_TRUE(waitInPage(foreign.page(),
                           QStringLiteral("location.protocol === 'file:' && "
                                          "document.body")));
    evaluate(foreign.page(),
             QStringLiteral("webkit.messageHandlers.vqAppInterface.postMessage("
                            "{name: 'selectTreeItem', value: '{}'}); 1"));
    EXPECT_EQ(fetchInPage(foreign.page(), QStringLiteral("fetch('app-rest://localhost/all')")),
              QStringLiteral("rejected 404 Fail"));
    // In the application's page the first message makes the bridge ready. Here a message was
    // posted and the bridge is still not ready, so it was not accepted.
    EXPECT_FALSE(foreign.controller->bridge()->bridgeReady());
}

TEST(WebHost, DropsImportInALibraryWindowOnly)
{
    PageFixture f;
    const QString pdf = QStringLiteral(FOLVARA_FIXTURES_DIR "/pdf/annotated.pdf");
    // Plays a whole drop and returns whether the target took it. sendEvent() handles each event
    // before it returns, so the events may point to the local `data`.
    const auto dropOn = [&](QWidget *target) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(pdf)});
        // As a drag does it: entering makes the view the target of the drop.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        return drop.isAccepted();
    };

    // This view belongs to the same library but stands in a plain window, and there the drop must
    // be left unaccepted.
    ShownView elsewhere(f.library);
    EXPECT_FALSE(dropOn(elsewhere.controller->webView()));

    VueAppWindowController window(f.library);
    window.showWindow();
    // The window makes its content later than showWindow(), so there is no view to drop on until
    // this holds.
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return window.vueViewController() != nullptr; }));
    const auto documents
        = [&] { return vqFetchRecords<DocumentSchema>(*f.library->mainContext()).size(); };
    // Counted before the drop, because the import may add its record at any time after it.
    const std::size_t before = documents();
    EXPECT_TRUE(dropOn(window.vueViewController()->webView()));
    // An empty queue alone proves little, since it is also empty before the import has been
    // queued. The count must have grown as well.
    ASSERT_TRUE(dbtest::waitOnMainThread(
        [&] { return f.library->importQueue()->operationCount() == 0 && documents() > before; }));
    EXPECT_EQ(documents(), before + 1);
    window.prepareClose();
}

TEST(WebHost, TheWindowWaitsForItsOwnLibrarysFirstSyncAndCleansUpOnce)
{
    libtest::Shell shell;
    // Uses open() where the other tests use openReady(), so the window is made while the library's
    // first sync is still outstanding.
    const std::shared_ptr<QKFolvaraLibrary> library = shell.open(libtest::makeLibraryFolder());
    ASSERT_TRUE(library);
    VueAppWindowController window(library);
    // The address of this local stands for a sender that is not the window's library. The
    // notification has the right name but the wrong sender, so the window must still have no
    // content afterwards.
    const int other = 0;
    platform::NotificationCenter::defaultCenter().post(NotificationName::vqDidFinishStartupSync,
                                                       &other);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.vueViewController(), nullptr);
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return window.vueViewController() != nullptr; }));
    VueViewController *content = window.vueViewController();

    // Ctrl+R loads the page again.
    window.showWindow();
    dbtest::waitOnMainThread([&] { return content->webView()->isVisible(); });
    // A mark set in the loaded page is gone once the page has loaded again.
    QWebEnginePage *page = content->webView()->page();
    // A mark set while the document is still loading could vanish without any reload, so the page
    // must be complete first.
    ASSERT_TRUE(waitInPage(page, QStringLiteral("document.readyState === 'complete'")));
    evaluate(page, QStringLiteral("window.__mark = 1"));
    ASSERT_EQ(evaluate(page, QStringLiteral("window.__mark")).toInt(), 1);
    QAction *reload = nullptr;
    // The action is found by its shortcut and triggered directly, so the test does not depend on
    // which widget has the keyboard focus.
    for (QAction *action : content->view()->actions()) {
        if (action->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_R))
            reload = action;
    }
    ASSERT_NE(reload, nullptr);
    reload->trigger();
    // Both parts are needed: the old page is complete as well but still has the mark, and the new
    // one loses the mark before it has finished loading.
    EXPECT_TRUE(waitInPage(
        page, QStringLiteral("window.__mark === undefined && document.readyState === 'complete'")));

    // The second call must be harmless, because cleanup can be asked for more than once;
    // prepareClose() below also meets content that is already cleaned up.
    content->performCleanup();
    content->performCleanup();
    EXPECT_TRUE(content->didPerformCleanup());
    // The controller itself outlives its cleanup and can still be asked, but its web view and the
    // host's plugins are gone.
    EXPECT_EQ(content->webView(), nullptr);
    EXPECT_TRUE(content->host()->pm().plugins().empty());
    window.prepareClose();
}

} // namespace
