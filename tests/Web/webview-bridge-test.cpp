/*
 * Checks the bridge in both directions: message bodies posted as the page would send them reach
 * native handlers, and emitted events become scripts in a recording sink. Events emitted before
 * the first message wait in a queue; that message releases them. Scripts are evaluated only on a
 * later turn of the event loop, so a test calls turn() or processEvents() before it counts them.
 */
#include "Web/Webview/webview-bridge.h"
#include "support/library-database.h"
#include "web-test-support.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

struct BridgeFixture
{
    // Declared before the bridge, whose initialiser reads it: members are built in the order of
    // their declaration.
    std::shared_ptr<webtest::FakeSink> sink = std::make_shared<webtest::FakeSink>();
    WebViewBridge bridge {sink};
    QStringList handled;

    BridgeFixture()
    {
        bridge._on(QStringLiteral("ready"), [this](const std::optional<QString> &value) {
            handled.append(QStringLiteral("ready:") + value.value_or(QStringLiteral("<none>")));
        });
    }
    void post(const QVariant &body)
    {
        bridge.didReceiveScriptMessage(QStringLiteral("vqAppInterface"), body);
    }
    static void turn() { QCoreApplication::processEvents(); }
};

// An invalid value leaves the key out altogether. The name is a QVariant so that a test can also
// send one of the wrong type, such as 5.
QVariantMap message(const QVariant &name, const QVariant &value = {})
{
    QVariantMap body {{QStringLiteral("name"), name}};
    if (value.isValid())
        body.insert(QStringLiteral("value"), value);
    return body;
}

TEST(WebViewBridge, EventScriptsAreExact)
{
    // The payload is put in as JSON text without quotes of its own, and a missing one becomes the
    // literal null.
    EXPECT_EQ(WebViewBridge::eventScript(QStringLiteral("updatesAvailable"), std::nullopt),
              QStringLiteral("window.vqAppInterface('updatesAvailable', null)"));
    EXPECT_EQ(WebViewBridge::eventScript(QStringLiteral("updateHistory"),
                                         QStringLiteral("{\"id\":\"x\"}")),
              QStringLiteral("window.vqAppInterface('updateHistory', {\"id\":\"x\"})"));
}

TEST(WebViewBridge, QueuedEventsFlushInOrderOnceAfterTheFirstMessage)
{
    BridgeFixture f;
    f.bridge._emit(QStringLiteral("ready"), QStringLiteral("{\"a\":1}"));
    f.bridge._emit(QStringLiteral("updatesAvailable"));
    f.bridge._emit(QStringLiteral("updatesAvailable"));
    f.turn();
    EXPECT_TRUE(f.sink->scripts.isEmpty());
    // Equal events are not merged while they wait: two of the same name count twice.
    EXPECT_EQ(f.bridge.beforeReadyQueue().size(), 3);

    f.post(message(QStringLiteral("ready"), QStringLiteral("{}")));
    // Evaluation waits for a later turn, also for the flush.
    EXPECT_TRUE(f.sink->scripts.isEmpty());
    f.turn();
    EXPECT_EQ(f.sink->scripts,
              (QStringList {QStringLiteral("window.vqAppInterface('ready', {\"a\":1})"),
                            QStringLiteral("window.vqAppInterface('updatesAvailable', null)"),
                            QStringLiteral("window.vqAppInterface('updatesAvailable', null)")}));
    EXPECT_TRUE(f.bridge.beforeReadyQueue().isEmpty());

    // Once ready, an event goes on the next turn, not during the call.
    f.post(message(QStringLiteral("ready"), QStringLiteral("{}")));
    f.bridge._emit(QStringLiteral("updateEnv"), QStringLiteral("{}"));
    EXPECT_EQ(f.sink->scripts.size(), 3);
    f.turn();
    // One more than before: the second "ready" message must not send the flushed events again.
    EXPECT_EQ(f.sink->scripts.size(), 4);
}

TEST(WebViewBridge, MessageBodiesAreCheckedBeforeAnyHandlerRuns)
{
    struct Case
    {
        const char *label;
        QVariant body;
        QStringList handled;
    };
    const QList<Case> cases {
        {"number value reaches the handler without a value",
         message(QStringLiteral("ready"), 5),
         {QStringLiteral("ready:<none>")}},
        {"text value",
         message(QStringLiteral("ready"), QStringLiteral("{}")),
         {QStringLiteral("ready:{}")}},
        {"name that is a number", message(5), {}},
        {"empty object", QVariantMap(), {}},
        {"not an object", QVariant(QStringLiteral("ready")), {}},
        {"name without handler", message(QStringLiteral("unknown")), {}},
    };
    for (const Case &c : cases) {
        BridgeFixture f;
        // One waiting event shows whether the message released the queue, which is expected even
        // for bodies that no handler gets.
        f.bridge._emit(QStringLiteral("updatesAvailable"));
        f.post(c.body);
        f.turn();
        EXPECT_EQ(f.handled, c.handled) << c.label;
        // Every first message makes the bridge ready and flushes what waited.
        EXPECT_TRUE(f.bridge.bridgeReady()) << c.label;
        EXPECT_EQ(f.sink->scripts.size(), 1) << c.label;
    }
}

TEST(WebViewBridge, AThrowingHandlerKeepsTheFlush)
{
    BridgeFixture f;
    f.bridge._on(QStringLiteral("ready"),
                 [](const std::optional<QString> &) { throw BridgError::invalidData("bad"); });
    f.bridge._emit(QStringLiteral("updatesAvailable"));
    // The handler throws while this call runs. The exception must not leave the call, and the
    // waiting event must still go out.
    f.post(message(QStringLiteral("ready"), QStringLiteral("{}")));
    f.turn();
    EXPECT_EQ(f.sink->scripts.size(), 1);
}

TEST(WebViewBridge, OnlyKnownEventsAndJSONReachThePage)
{
    BridgeFixture f;
    f.post(message(QStringLiteral("ready")));
    // Of these three only the last passes: the first has an unknown name, the second is not a
    // single JSON value, and a bare JSON string is valid although it is no object.
    f.bridge._emit(QStringLiteral("alert('x')//"), QStringLiteral("{}"));
    f.bridge._emit(QStringLiteral("updateEnv"), QStringLiteral("{}); alert(1); ({"));
    f.bridge._emit(QStringLiteral("updateEnv"), QStringLiteral("\"text\""));
    f.turn();
    EXPECT_EQ(f.sink->scripts,
              QStringList {QStringLiteral("window.vqAppInterface('updateEnv', \"text\")")});
}

TEST(WebViewBridge, AGoneSinkTakesNothingAndNothingBreaks)
{
    auto sink = std::make_shared<webtest::FakeSink>();
    WebViewBridge bridge(sink);
    // Even a name without a handler makes the bridge ready, so the next event is due on a turn
    // instead of waiting in the queue.
    bridge.didReceiveScriptMessage(QStringLiteral("vqAppInterface"), message(QStringLiteral("x")));
    bridge._emit(QStringLiteral("updatesAvailable"));
    const std::weak_ptr<webtest::FakeSink> weak = sink;
    // The sink goes while an event is still due; the later emit covers a sink that is gone
    // beforehand.
    sink.reset();
    QCoreApplication::processEvents();
    bridge._emit(QStringLiteral("updatesAvailable"));
    QCoreApplication::processEvents();
    // Fails if the bridge or a call it scheduled keeps the sink alive.
    EXPECT_TRUE(weak.expired());
}

} // namespace
