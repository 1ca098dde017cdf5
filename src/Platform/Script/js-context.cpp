/*
 * Runs a script engine on a thread of its own and lets other threads use it as if it were local.
 * Public calls go through perform(), which posts a block to the worker's mailbox, waits for it and
 * brings its exception back; on the worker itself the block runs directly. The engine, its host
 * and the recorded exception are thus touched on one thread, without a lock. performWithin() adds
 * a time limit kept by a watchdog. Values handed out refer to the host through m_shared, which is
 * cleared before the host goes.
 */
#include "Platform/Script/js-context.h"

#include "Platform/Foundation/main-thread-handover.h"
#include "Platform/Foundation/thread-mailbox.h"
#include "Platform/Script/js-engine-host.h"
#include "Platform/Script/js-error.h"
#include "Platform/Script/js-watchdog.h"

#include <QEventLoop>
#include <QThread>
#include <condition_variable>
#include <exception>
#include <future>
#include <mutex>

namespace platform {

JSContext::JSContext() : m_shared(std::make_shared<JSContextShared>())
{
    std::promise<void> started;
    m_worker = std::thread([this, &started] {
        QEventLoop loop;
        m_loop = &loop;
        m_thread = QThread::currentThread();
        m_mailbox = new ThreadMailbox(m_thread);
        // Built on the worker, because the engine belongs to the thread that creates it.
        m_host = new JSEngineHost(m_shared.get());
        {
            QMutexLocker locker(&m_shared->lock);
            m_shared->host = m_host;
            m_shared->mailbox = m_mailbox;
        }
        started.set_value();
        loop.exec();
        // The last block has run: nothing is posted to the mailbox any more.
        delete m_mailbox;
    });
    // Until this returns, m_host and m_mailbox may be unset, and `started` is a local the worker
    // still refers to.
    started.get_future().wait();
    m_watchdog = std::make_unique<JSWatchdog>(&m_host->engine(), [this] { wake(); });
}

JSContext::~JSContext()
{
    // The watchdog goes first: it holds a pointer to the engine and calls wake() on this object.
    // The rest is taken down on the worker, with the shared pointers cleared under their lock
    // before the host is deleted. Must not run on the context thread, where join() would wait for
    // itself.
    m_watchdog.reset();
    perform([this] {
        {
            QMutexLocker locker(&m_shared->lock);
            m_shared->host = nullptr;
            m_shared->mailbox = nullptr;
        }
        delete m_host;
        m_host = nullptr;
        m_loop->quit();
    });
    m_worker.join();
}

bool JSContext::isContextThread() const
{
    return QThread::currentThread() == m_thread;
}

void JSContext::perform(const std::function<void()> &block) const
{
    // Posting and waiting here would block the very thread that has to run the block.
    if (isContextThread()) {
        block();
        return;
    }
    // The hand-over and the wait go through a lock of ours, which the thread sanitizer sees.
    std::mutex lock;
    std::condition_variable ran;
    bool finished = false;
    std::exception_ptr failure;
    m_mailbox->post([&] {
        try {
            block();
        } catch (...) {
            failure = std::current_exception();
        }
        // Notified with the lock held: `lock` and `ran` live on the caller's stack, and the caller
        // cannot leave before the lock is released. The same wait is what lets blocks capture
        // locals by reference.
        std::lock_guard locker(lock);
        finished = true;
        ran.notify_one();
    });
    std::unique_lock locker(lock);
    // A native call of the script may hand work to this thread meanwhile (to the main thread).
    waitServing(locker, ran, [&] { return finished; });
    if (failure)
        std::rethrow_exception(failure);
}

bool JSContext::performWithin(std::chrono::milliseconds budget, const std::function<void()> &block)
{
    bool expired = false;
    perform([&] {
        // The budget starts when the block does, so time spent waiting for the thread does not
        // count.
        m_watchdog->arm(std::chrono::steady_clock::now() + budget);
        const auto finish = [&] {
            // Disarmed before the flag is cleared, since a deadline passing in between could set
            // it again. Runs after an exception too, so the next block does not start interrupted.
            expired = m_watchdog->disarm();
            m_host->engine().setInterrupted(false);
        };
        try {
            block();
        } catch (...) {
            finish();
            throw;
        }
        finish();
    });
    return !expired;
}

bool JSContext::isInterrupted() const
{
    Q_ASSERT(isContextThread());
    return m_host->engine().isInterrupted();
}

void JSContext::setExceptionHandler(ExceptionHandler handler)
{
    perform([&] { m_host->exceptionHandler = std::move(handler); });
}

// This and exceptionText() are separate trips to the context thread, so another thread's block may
// run between them.
bool JSContext::hasException() const
{
    bool result = false;
    perform([&] { result = m_host->hasException; });
    return result;
}

std::optional<QString> JSContext::exceptionText() const
{
    std::optional<QString> result;
    perform([&] { result = m_host->exceptionText; });
    return result;
}

void JSContext::clearException()
{
    perform([&] {
        m_host->hasException = false;
        m_host->exceptionText.reset();
    });
}

bool JSContext::evaluateScript(const QString &script, const QString &sourceName)
{
    bool succeeded = false;
    perform([&] {
        QStringList trace;
        const QJSValue result = m_host->engine().evaluate(script, sourceName, 1, &trace);
        // A native failure during evaluation counts as the script's exception.
        m_host->takeNativeException();
        // The engine answers an exception as the thrown value and a non-empty trace.
        if (!trace.isEmpty()) {
            // A script can throw any value: `throw 5` gives the result 5 with a trace, so the
            // trace decides and not the kind of result.
            m_host->recordException(JSEngineHost::textOf(result));
            return;
        }
        succeeded = true;
    });
    return succeeded;
}

bool JSContext::hasGlobal(const QString &name) const
{
    bool result = false;
    // A global that exists but holds undefined counts as absent.
    perform([&] { result = !m_host->engine().globalObject().property(name).isUndefined(); });
    return result;
}

void JSContext::setGlobalFunction(const QString &name, JSNativeFunction function)
{
    perform([&] {
        m_host->engine().globalObject().setProperty(name,
                                                    m_host->makeFunction(std::move(function)));
    });
}

QVariant JSContext::call(const QString &name, const QVariantList &arguments)
{
    QVariant result;
    perform([&] {
        const QJSValue function = m_host->engine().globalObject().property(name);
        QJSValueList list;
        list.reserve(arguments.size());
        for (const QVariant &argument : arguments)
            list.append(m_host->toScript(argument));
        // Leftovers of an earlier call must not be blamed on this one.
        m_host->takeNativeException();
        const QJSValue value = m_host->callCatching(function, list);
        // Thrown inside the block; perform() carries it to the calling thread.
        if (const std::optional<QString> failure = m_host->takeNativeException())
            throw JSError(JSError::Code::nativeException, *failure);
        // Converted while still on the context thread, because a QJSValue is tied to its engine.
        result = m_host->toTree(value);
    });
    return result;
}

JSValue JSContext::makeValue(const QVariant &value)
{
    quint64 id = 0;
    // The script value stays with the host; only its id leaves the context thread.
    perform([&] { id = m_host->retain(m_host->toScript(value)); });
    auto retained = std::make_shared<JSValue::Retained>();
    retained->shared = m_shared;
    retained->owner = m_shared.get();
    retained->id = id;
    return JSValueAccess::make(std::move(retained));
}

bool JSContext::runEventsUntil(const std::function<bool()> &finished,
                               std::chrono::milliseconds limit)
{
    // Runs in place instead of through perform(), so the caller must already be on the context
    // thread.
    Q_ASSERT(isContextThread());
    return m_host->runEventsUntil(finished, limit);
}

void JSContext::wake()
{
    if (isContextThread())
        m_host->wake();
    else
        m_mailbox->post([this] { m_host->wake(); });
}

} // namespace platform
