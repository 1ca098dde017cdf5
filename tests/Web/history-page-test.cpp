// The history view in the web engine with the built page, over a library made and synced by
// the program's own code.
#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Database/Sync/sync-manager.h"
#include "Library/library-test-support.h"
#include "Libs/Extensions/uid.h"
#include "Web/Vue/History/history-transaction-ref.h"
#include "Web/Vue/History/qk-history-web-view-controller.h"
#include "Web/Webview/Views/drop-web-view.h"
#include "Web/Webview/webview-bridge.h"
#include "support/url-recorder.h"
#include "web-page-support.h"

#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

using webtest::evaluate;
using webtest::waitInPage;

// Creating the controller and showing its view are separate steps, so a test can emit events
// before the page is on the screen and then call show().
struct ShownHistory
{
    QKHistoryWebViewController *controller;
    QWidget window;

    explicit ShownHistory(std::shared_ptr<QKFolvaraLibrary> library)
        : controller(new QKHistoryWebViewController(std::move(library)))
    { }
    // Runs before the window member is destroyed, so the controller is released while the widget
    // that holds its view is still there.
    ~ShownHistory() { controller->release(); }
    // To be called once, since a widget accepts only one layout.
    void show()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(controller->view());
        window.resize(420, 700);
        window.show();
    }
    QWebEnginePage *page() const { return controller->webView()->page(); }
};

} // namespace

// Follows one event through the bridge: it is queued before the page speaks, delivered on the
// first "ready" and sent again on a later one. The same page then serves to open a link by
// keyboard.
TEST(WebHost, HistoryViewShowsTheQueuedDocumentAndAnswersEveryReady)
{
    libtest::Shell shell;
    const auto library = shell.openReady(libtest::makeLibraryFolder());
    ASSERT_TRUE(library);
    const QString uid = vqUUID();
    const auto record = library->mainContext()->insertNewObject(u"DocumentSchema");
    record->setValue(u"uid", uid);
    record->setValue(u"title", QStringLiteral("Invoice ACME"));
    // This value becomes the link that the keyboard part looks for further down.
    record->setValue(u"urlString", QStringLiteral("https://example.com/receipt/1"));
    library->saveDocument();
    library->syncManager()->waitForWrites();
    const auto document = vqGetRecord<DocumentSchema>(library->mainContext().get(), uid);
    ASSERT_TRUE(document);

    ShownHistory shown(library);
    EXPECT_EQ(shown.controller->startURL()->fragment(), QStringLiteral("/history"));
    shown.controller->view();
    shown.controller->setCurrentDocument(document);
    shown.controller->emitCurrentHistory();
    // The queue may hold other events too, so it is filtered by the quoted event name before
    // counting.
    const QStringList queued
        = shown.controller->bridge()->beforeReadyQueue().filter(QStringLiteral("'updateHistory'"));
    ASSERT_EQ(queued.size(), 1) << "the page has not spoken yet: the event waits";
    EXPECT_TRUE(queued.first().contains(uid));

    shown.show();
    // The element is tested before its text, because querySelector() returns null until the page
    // has rendered. Seeing the title proves that the queued event was delivered.
    ASSERT_TRUE(waitInPage(shown.page(),
                           QStringLiteral("document.querySelector('.history-title')"
                                          " && document.querySelector('.history-title')"
                                          ".textContent === 'Invoice ACME'")));
    // Only a lower bound, as the number of recorded changes is not what is tested here. An empty
    // count would read as 0 and fail.
    EXPECT_GE(evaluate(shown.page(),
                       QStringLiteral("Number(document.querySelector("
                                      "'.history-count').textContent)"))
                  .toInt(),
              1);

    // A later "ready" of the page brings the document again.
    evaluate(shown.page(),
             QStringLiteral("window.__updates = 0; const __inner = window.vqAppInterface;"
                            "window.vqAppInterface = (n, v) => { if (n === 'updateHistory')"
                            " window.__updates++; __inner(n, v); }; 1"));
    // This is the opposite direction, from page to program: the test posts the same kind of
    // message the page sends when it is ready. The value is itself a JSON text, hence the escaped
    // quotes.
    evaluate(shown.page(),
             QStringLiteral("webkit.messageHandlers.vqAppInterface.postMessage("
                            "{name: 'ready', value: '{\"version\":1,\"app\":\"t\"}'}); 1"));
    // The counter was set to 0 after the first delivery had been seen, so the 1 comes from the
    // "ready" just posted.
    EXPECT_TRUE(waitInPage(shown.page(), QStringLiteral("window.__updates === 1")));

    // The web address of a change opens in the browser, from the keyboard as well.
    UrlRecorder browser;
    ASSERT_TRUE(
        waitInPage(shown.page(), QStringLiteral("document.querySelector('a.history-link')")));
    // The widget needs the keyboard focus to receive keys, and focusing the body makes Tab start
    // from the page and not from an element focused earlier.
    shown.controller->webView()->setFocus();
    evaluate(shown.page(), QStringLiteral("document.body.focus(); 1"));
    bool onLink = false;
    // Other elements may take the focus before the link does, so up to six Tabs are tried.
    for (int i = 0; i < 6 && !onLink; ++i) {
        // QWebEngineView takes its input through an inner widget, its focus proxy, so keys sent to
        // the view itself would not reach the page.
        QTest::keyClick(shown.controller->webView()->focusProxy(), Qt::Key_Tab);
        // The key is handled asynchronously in the page. Waiting for a condition that is already
        // true costs a round trip, after which the focused element is asked for.
        onLink = waitInPage(shown.page(), QStringLiteral("true"))
            && evaluate(shown.page(),
                        QStringLiteral("document.activeElement.classList.contains("
                                       "'history-link')"))
                   .toBool();
    }
    ASSERT_TRUE(onLink) << "Tab reaches the page's links";
    QTest::keyClick(shown.controller->webView()->focusProxy(), Qt::Key_Return);
    // The click travels from the page back to the program, so the result comes later. The
    // assertion also protects first() below, which must not be called on an empty list.
    ASSERT_TRUE(dbtest::waitOnMainThread([&] { return !browser.opened.isEmpty(); }));
    EXPECT_EQ(browser.opened.first(), QUrl(QStringLiteral("https://example.com/receipt/1")));
}

// A document in another currency than the library's: its amounts read in its own currency,
// the converted one in the library's, fields under the info panel's names, and the machine's
// own fields nowhere.
TEST(WebHost, HistoryShowsAmountsInTheDocumentsCurrencyUnderTheFieldsNames)
{
    libtest::Shell shell;
    const auto library = shell.openReady(libtest::makeLibraryFolder());
    ASSERT_TRUE(library);
    // Differs from the document's EUR on purpose, so that a field shown in the wrong currency can
    // be told from a right one.
    library->settingsShare()->setSCurrency(QStringLiteral("USD"));
    const QString uid = vqUUID();
    const auto record = library->mainContext()->insertNewObject(u"DocumentSchema");
    record->setValue(u"uid", uid);
    record->setValue(u"title", QStringLiteral("Hotel Berlin"));
    record->setValue(u"currencyCode", QStringLiteral("EUR"));
    // fromString() gives an optional, dereferenced without a check because the literal is a valid
    // number.
    record->setValue(u"gross", QVariant::fromValue(*platform::Decimal::fromString(u"731.93")));
    record->setValue(u"amount", QVariant::fromValue(*platform::Decimal::fromString(u"800.00")));
    // This field and busy are given values so that their absence from the page later means they
    // were left out, not that they were empty.
    record->setValue(u"importGroupDate", QDateTime::currentDateTimeUtc());
    record->setValue(u"busy", false);
    library->saveDocument();
    library->syncManager()->waitForWrites();
    const auto document = vqGetRecord<DocumentSchema>(library->mainContext().get(), uid);
    ASSERT_TRUE(document);

    ShownHistory shown(library);
    shown.controller->view();
    shown.controller->setCurrentDocument(document);
    shown.controller->emitCurrentHistory();
    shown.show();
    ASSERT_TRUE(waitInPage(shown.page(), QStringLiteral("document.querySelector('.change dt')")));
    // Each entry joins the visible label and the value with a bar, as in "Title|Hotel Berlin", so
    // one lookup can check both.
    const QVariantMap fields
        = evaluate(shown.page(),
                   QStringLiteral("Object.fromEntries([...document.querySelectorAll('.change dt')]"
                                  ".map((dt) => [dt.dataset.key, dt.textContent + '|' +"
                                  " dt.nextElementSibling.textContent.trim()]))"))
              .toMap();
    const auto field = [&](const char *key) { return fields.value(key).toString(); };
    // The names cross here: the label "Amount" belongs to the key gross, while the key amount
    // holds the converted sum in the library's currency.
    EXPECT_TRUE(field("gross").startsWith("Amount|")) << field("gross").toStdString();
    EXPECT_TRUE(field("gross").contains(u"EUR")) << field("gross").toStdString();
    EXPECT_FALSE(field("gross").contains(u"USD")) << field("gross").toStdString();
    EXPECT_TRUE(field("amount").contains(u"USD")) << field("amount").toStdString();
    EXPECT_TRUE(field("title").startsWith("Title|Hotel Berlin"));
    // The page's key is currency, though the record's field is called currencyCode.
    EXPECT_TRUE(field("currency").startsWith("Currency|EUR"));
    for (const char *internal : {"importGroupDate", "busy", "ocr", "created", "updated", "_id"})
        EXPECT_FALSE(fields.contains(internal)) << internal;
    // A label equal to its key would mean that a raw field name reached the user. The comparison
    // respects case, so "Title" for the key title passes.
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        EXPECT_FALSE(it.value().toString().startsWith(it.key() + '|')) << it.key().toStdString();
    // The device reads as it is named, not in capitals.
    EXPECT_TRUE(
        evaluate(shown.page(),
                 QStringLiteral("(() => { const t = document.querySelector('.device-title');"
                                " return t.innerText === t.textContent; })()"))
            .toBool());
}
