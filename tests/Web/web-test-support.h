/*
 * Records what the code under test does to a page, a scheme request or a hosting view, so that a
 * test can check it without a browser or real panels. A test sets the inputs first, such as the
 * request or the chosen file, then runs the code and reads the recorded members. The sink and the
 * surface answer inside the call; the task may be answered later, so a test calls waitForAnswer()
 * before it reads the result.
 */
#pragma once

#include "Platform/Web/url-scheme-task.h"
#include "Platform/Web/web-script-sink.h"
#include "Web/Vue/Base/vue-host.h"
#include "support/library-database.h"

#include <QCoreApplication>
#include <QStringList>
#include <condition_variable>
#include <mutex>

namespace webtest {

// Takes the scripts a bridge evaluates, in order.
class FakeSink : public platform::WebScriptSink
{
public:
    void evaluateJavaScript(const QString &script, Completion completion) override
    {
        scripts.append(script);
        // Completes before this call returns, with an invalid value and no error.
        if (completion)
            completion(QVariant(), std::nullopt);
    }
    QStringList scripts;
};

// A scheme task that notes its answer; answers may come from any thread.
class FakeTask : public platform::URLSchemeTask
{
public:
    explicit FakeTask(const QString &url, QByteArray method = {},
                      std::optional<QByteArray> body = std::nullopt)
    {
        if (!url.isEmpty())
            m_request.url = QUrl(url);
        m_request.method = std::move(method);
        m_request.body = std::move(body);
    }
    const platform::URLRequest &request() const override { return m_request; }
    void didReceiveResponse(const platform::URLResponse &r) override
    {
        std::lock_guard locker(lock);
        response = r;
        events.append(QStringLiteral("response"));
    }
    void didReceiveData(const QByteArray &d) override
    {
        std::lock_guard locker(lock);
        // Pieces add up: "a" and then "b" leave "ab" here and two "data" entries in events.
        data += d;
        events.append(QStringLiteral("data"));
    }
    void didFinish() override { note(QStringLiteral("finish")); }
    void didFailWithError(const platform::URLSchemeError &e) override
    {
        {
            // This scope must end before note(), which takes the same mutex; one thread can't lock
            // a std::mutex twice. The error is stored first, so a waiter that sees "fail" finds it
            // set.
            std::lock_guard locker(lock);
            error = e;
        }
        note(QStringLiteral("fail"));
    }
    // Serves the main loop until the task is answered (at most 30 s).
    bool waitForAnswer()
    {
        return dbtest::waitOnMainThread([this] {
            std::lock_guard locker(lock);
            return events.contains(QStringLiteral("finish"))
                || events.contains(QStringLiteral("fail"));
        });
    }
    QStringList answerEvents()
    {
        std::lock_guard locker(lock);
        return events;
    }

    std::mutex lock;
    platform::URLResponse response;
    QByteArray data;
    std::optional<platform::URLSchemeError> error;
    QStringList events;

private:
    void note(const QString &event)
    {
        std::lock_guard locker(lock);
        events.append(event);
    }
    platform::URLRequest m_request;
};

// A hosting view with or without a window; its panels answer what the test chose.
class FakeSurface : public VueHostSurface
{
public:
    bool canShowPanels() const override { return hasWindow; }
    void showSavePanel(const QString &proposedName, Chosen done) override
    {
        savePanels.append(proposedName);
        done(chosen);
    }
    void showOpenPanel(const std::optional<QStringList> &types, Chosen done) override
    {
        // An unset optional is kept as it is, so a test can tell "no list given" from an empty
        // list.
        openPanels.append(types);
        done(chosen);
    }
    bool isOptionKeyDown() const override { return optionDown; }

    bool hasWindow = true;
    bool optionDown = false;
    // Left unset, it plays a panel that the user cancelled.
    std::optional<QUrl> chosen;
    QStringList savePanels;
    QList<std::optional<QStringList>> openPanels;
};

} // namespace webtest
