#pragma once

#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class QObject;

namespace platform {

class OperationQueue;

// One in-process notification: a name, the object that sent it (compared by address only,
// never dereferenced by the centre) and free-form details.
struct Notification
{
    QString name;
    const void *object = nullptr;
    QVariantMap userInfo;
};

// Where an observer's block runs.
class NotificationDelivery
{
public:
    // Synchronously on the posting thread, before post() returns.
    NotificationDelivery() = default;
    // As an operation on `queue`; null means the posting thread. The queue must outlive the
    // registration.
    NotificationDelivery(OperationQueue *queue) : m_queue(queue) { }
    // Queued to the event loop of the thread that `context` lives on (also when posted from
    // that thread). Deliveries stop when `context` is destroyed.
    static NotificationDelivery onThreadOf(QObject *context);

private:
    friend class NotificationCenter;
    OperationQueue *m_queue = nullptr;
    QObject *m_context = nullptr;
};

// Named notifications within the process; posting and registering work from any thread.
//
// Posting takes a snapshot of the matching registrations and calls them with no lock of the
// centre held, so a block may post, add or remove observers. After removeObserver() returns,
// the block is never called again: not for a post under way on another thread and not for a
// queued delivery that has not run yet. To promise that, removal waits while the block runs
// on another thread (it does not wait for a call of the block on the removing thread itself,
// so a block may remove its own registration); a block therefore must not wait for a thread
// that removes its registration.
class NotificationCenter
{
public:
    using Block = std::function<void(const Notification &)>;
    class Registration;
    using ObserverToken = std::shared_ptr<Registration>;

    static NotificationCenter &defaultCenter();

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter &) = delete;
    NotificationCenter &operator=(const NotificationCenter &) = delete;

    // Registers `block` for notifications called `name`; with an `object`, only for those
    // sent by that object. Blocks of one name are called in the order they were registered.
    ObserverToken addObserver(const QString &name, const void *object,
                              NotificationDelivery delivery, Block block);
    void removeObserver(const ObserverToken &token);

    void post(const QString &name, const void *object = nullptr, const QVariantMap &userInfo = {});

private:
    std::mutex m_lock;
    std::unordered_map<QString, std::vector<ObserverToken>> m_observers;
};

} // namespace platform
