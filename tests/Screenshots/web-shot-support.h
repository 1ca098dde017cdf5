#pragma once

#include "Libs/Extensions/main-thread.h"
#include "Web/Webview/Views/drop-web-view.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QPointer>
#include <QTest>
#include <QWebEnginePage>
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

// Waits (at most 15 s) until the expression is true in the window's page, then lets it paint.
inline void waitForPage(QWidget &window, const QString &condition)
{
    auto *view = window.findChild<DropWebView *>();
    if (!view)
        return;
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
                view->page()->runJavaScript(condition, [state](const QVariant &value) {
                    state->met = value.toBool();
                    state->pending = false;
                });
            }
            return state->met;
        },
        std::chrono::seconds(15));
    QTest::qWait(300);
}

} // namespace screenshots
