#pragma once

#include "support/library-database.h"

#include <QVariant>
#include <QWebEnginePage>
#include <memory>

namespace webtest {

// Evaluates an expression in the page and waits for its value. The state is shared with the
// callback, which may come after a timed-out wait.
inline QVariant evaluate(QWebEnginePage *page, const QString &script)
{
    struct State
    {
        QVariant result;
        bool done = false;
    };
    const auto state = std::make_shared<State>();
    page->runJavaScript(script, [state](const QVariant &value) {
        state->result = value;
        state->done = true;
    });
    dbtest::waitOnMainThread([&] { return state->done; });
    return state->result;
}

// Waits until the expression is true in the page (at most 30 s), one question at a time.
inline bool waitInPage(QWebEnginePage *page, const QString &condition)
{
    struct State
    {
        bool pending = false;
        bool met = false;
    };
    const auto state = std::make_shared<State>();
    const QString script = QStringLiteral("!!(") + condition + QStringLiteral(")");
    return dbtest::waitOnMainThread([&] {
        if (!state->pending && !state->met) {
            state->pending = true;
            page->runJavaScript(script, [state](const QVariant &value) {
                state->met = value.toBool();
                state->pending = false;
            });
        }
        return state->met;
    });
}

} // namespace webtest
