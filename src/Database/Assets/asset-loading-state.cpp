/*
 * Keeps a loading state and a file watch per asset URL in one registry behind one lock. The two
 * are independent: starting, stopping or timing out a watch changes no state, so that is left to
 * the callers and their handlers. A watch is built on the main thread and entered in the registry;
 * stopWatch or its own timer takes it out under the lock, and whoever took it out destroys it. The
 * lock is not recursive and must be released before waiting for the main thread, which may need it
 * itself.
 */
#include "Database/Assets/asset-loading-state.h"

#include "Libs/Extensions/main-thread.h"
#include "Libs/LoggingCommon/logger.h"

#include <QFileSystemWatcher>
#include <QHash>
#include <QTimer>
#include <memory>
#include <mutex>

namespace {

struct Watch
{
    std::unique_ptr<QFileSystemWatcher> watcher;
    std::unique_ptr<QTimer> timer;
};

struct Registry
{
    std::mutex lock;
    QHash<QString, int> states;
    QHash<QString, std::shared_ptr<Watch>> watches;
    std::chrono::milliseconds timeout = VqAssetLoading::defaultDownloadTimeout;
};

Registry &registry()
{
    static Registry *shared = new Registry; // never released: handlers may run at exit
    return *shared;
}

// Runs on the main thread, waiting for it from elsewhere. A closing application no longer
// runs it: the watch's objects then end with the process.
void onMainThread(const std::function<void()> &work)
{
    // The failure ends here, so a caller learns that its work did not run only from what the work
    // would have set, as startWatch does with its flag.
    try {
        vqSyncOnMain(work);
    } catch (const platform::QebQueueError &error) {
        vqLog().warning(QStringLiteral("#assets ") + error.message());
    }
}

void destroyWatch(std::shared_ptr<Watch> watch)
{
    if (!watch)
        return;
    // Qt objects must be deleted on the thread they live on. Once both are reset, the emptied
    // Watch can be released on any thread.
    onMainThread([&] {
        watch->watcher.reset();
        watch->timer.reset();
    });
}

} // namespace

std::optional<VqAssetLoadingState> vqAssetLoadingStateFromRaw(int raw)
{
    if (raw < 0 || raw > 2)
        return std::nullopt;
    return VqAssetLoadingState(raw);
}

namespace VqAssetLoading {

void setDownloadTimeout(std::chrono::milliseconds timeout)
{
    std::lock_guard guard(registry().lock);
    // Watches already running keep their old time, since startWatch copies the value.
    registry().timeout = timeout;
}

VqAssetLoadingState state(const QString &assetUrl)
{
    std::lock_guard guard(registry().lock);
    return vqAssetLoadingStateFromRaw(registry().states.value(assetUrl, 0))
        .value_or(VqAssetLoadingState::none);
}

bool hasState(const QString &assetUrl)
{
    std::lock_guard guard(registry().lock);
    // Tells a stored "none" from no entry at all, which state() reports alike.
    return registry().states.contains(assetUrl);
}

void setState(const QString &assetUrl, VqAssetLoadingState state)
{
    std::lock_guard guard(registry().lock);
    registry().states.insert(assetUrl, int(state));
}

void removeState(const QString &assetUrl)
{
    std::lock_guard guard(registry().lock);
    registry().states.remove(assetUrl);
}

void stopWatch(const QString &assetUrl)
{
    std::shared_ptr<Watch> watch;
    {
        std::lock_guard guard(registry().lock);
        // Taking the entry out under the lock gives it to one caller only; a second stop gets
        // null, which destroyWatch ignores.
        watch = registry().watches.take(assetUrl);
    }
    destroyWatch(std::move(watch));
}

bool isWatching(const QString &assetUrl)
{
    std::lock_guard guard(registry().lock);
    return registry().watches.contains(assetUrl);
}

bool startWatch(const QString &assetUrl, const QUrl &fileUrl, std::function<void()> onChange,
                std::function<void()> onTimeout)
{
    stopWatch(assetUrl);
    auto watch = std::make_shared<Watch>();
    std::chrono::milliseconds timeout;
    {
        std::lock_guard guard(registry().lock);
        timeout = registry().timeout;
    }
    bool watching = false;
    onMainThread([&] {
        watch->watcher = std::make_unique<QFileSystemWatcher>();
        // The file must already exist, as addPath refuses a missing one. Then neither a timer nor
        // a registry entry is made.
        watching = watch->watcher->addPath(fileUrl.toLocalFile());
        if (!watching)
            return;
        // A change neither stops nor restarts the timer.
        QObject::connect(watch->watcher.get(), &QFileSystemWatcher::fileChanged,
                         watch->watcher.get(), [onChange](const QString &) { onChange(); });
        watch->timer = std::make_unique<QTimer>();
        watch->timer->setSingleShot(true);
        watch->timer->setTimerType(Qt::PreciseTimer);
        // The timer's handler holds the watch weakly: a strong pointer would make the watch own
        // itself through its timer and never be freed.
        std::weak_ptr<Watch> weak = watch;
        QObject::connect(watch->timer.get(), &QTimer::timeout, watch->timer.get(),
                         [assetUrl, weak, onTimeout] {
                             std::shared_ptr<Watch> ended;
                             {
                                 std::lock_guard guard(registry().lock);
                                 const auto current = registry().watches.value(assetUrl);
                                 // The watch may have been stopped or replaced under the same URL;
                                 // an outdated timer must not end the newer watch or report a
                                 // timeout for it.
                                 if (!current || current != weak.lock())
                                     return;
                                 ended = registry().watches.take(assetUrl);
                             }
                             // Deleting the timer inside its own signal is not allowed.
                             QTimer::singleShot(0, [ended] { destroyWatch(ended); });
                             // Called after the lock is released and the entry is gone, so the
                             // handler may start a new watch for the same asset.
                             onTimeout();
                         });
        {
            // Entered before the timer starts, because the timeout handler gives up when it does
            // not find its watch here.
            std::lock_guard guard(registry().lock);
            registry().watches.insert(assetUrl, watch);
        }
        watch->timer->start(timeout);
    });
    if (!watching)
        destroyWatch(watch);
    return watching;
}

} // namespace VqAssetLoading
