#pragma once

#include "Libs/Extensions/main-thread.h"
#include "Web/Webview/Views/drop-web-view.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QPointer>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <chrono>
#include <memory>

namespace screenshots {

// The window of a web-app view's shot. The web engine hands parts of a view it takes down to
// the event loop; they go with the window, while the engine still runs, not in the program's
// last clean-up.
template<class Controller>
class WebShotWindow : public QMainWindow
{
public:
    QPointer<Controller> controller;

    ~WebShotWindow() override
    {
        delete takeCentralWidget();
        delete controller.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// Waits (at most 15 s) until the expression is true in the page.
inline void waitInPage(QWebEnginePage *page, const QString &condition)
{
    struct State
    {
        bool pending = false;
        bool met = false;
    };
    const auto state = std::make_shared<State>();
    vqWaitWithEventLoop(
        [&] {
            if (!state->pending) {
                state->pending = true;
                page->runJavaScript(condition, [state](const QVariant &value) {
                    state->met = value.toBool();
                    state->pending = false;
                });
            }
            return state->met;
        },
        std::chrono::seconds(15));
}

// Waits until the expression is true in the window's page, then lets it paint.
inline void waitForPage(QWidget &window, const QString &condition)
{
    auto *view = window.findChild<DropWebView *>();
    if (!view)
        return;
    waitInPage(view->page(), condition);
    QTest::qWait(300);
}

// Waits until every page the window shows is current: loaded, and none of its parts says it is
// still busy (aria-busy) waiting for its data. A picture taken before shows a page half made.
inline void waitForCurrentPages(QWidget &window)
{
    for (QWebEngineView *view : window.findChildren<QWebEngineView *>()) {
        if (view->isVisible())
            waitInPage(view->page(),
                       QStringLiteral("document.readyState === 'complete'"
                                      " && !document.querySelector('[aria-busy=\"true\"]')"));
    }
}

} // namespace screenshots
