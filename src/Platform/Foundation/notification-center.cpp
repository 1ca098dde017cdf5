#include "Platform/Foundation/notification-center.h"

#include "Platform/Foundation/main-thread-handover.h"
#include "Platform/Foundation/operation-queue.h"
#include "Platform/Foundation/thread-mailbox.h"

#include <QObject>
#include <algorithm>
#include <condition_variable>
#include <thread>
#include <utility>

namespace platform {

// One registration. `alive` is checked right before every call of the block; removal clears
// it and then waits until no other thread is inside the block.
class NotificationCenter::Registration : public std::enable_shared_from_this<Registration>
{
public:
    Registration(const QString &name, const void *object, NotificationDelivery delivery,
                 Block block)
        : m_name(name), m_object(object), m_delivery(delivery), m_block(std::move(block))
    { }

    // For delivery on a context's thread: a mailbox on that thread, and the end of
    // deliveries when the context goes. The destroyed signal comes on the context's thread,
    // the thread that also runs the deliveries, so a delivery never overlaps the context's
    // destruction.
    void watchContext()
    {
        QObject *context = m_delivery.m_context;
        if (!context)
            return;
        m_mailbox = new ThreadMailbox(context->thread());
        m_contextGone = QObject::connect(context, &QObject::destroyed, [weak = weak_from_this()] {
            if (const auto self = weak.lock()) {
                std::lock_guard locker(self->m_lock);
                self->m_alive = false;
            }
        });
    }

    const QString &name() const { return m_name; }
    bool matches(const void *object) const { return !m_object || m_object == object; }

    void deliver(const Notification &notification)
    {
        if (OperationQueue *queue = m_delivery.m_queue) {
            queue->addOperation(
                [self = shared_from_this(), notification] { self->invoke(notification); });
            return;
        }
        if (m_delivery.m_context) {
            // Under the lock: removal deletes the mailbox only after it has cleared m_alive.
            std::lock_guard locker(m_lock);
            if (!m_alive || !m_mailbox)
                return;
            m_mailbox->post(
                [self = shared_from_this(), notification] { self->invoke(notification); });
            return;
        }
        invoke(notification);
    }

    void remove()
    {
        QObject::disconnect(m_contextGone);
        Block released;
        {
            std::unique_lock locker(m_lock);
            m_alive = false;
            if (m_mailbox)
                std::exchange(m_mailbox, nullptr)->deleteLater();
            const auto self = std::this_thread::get_id();
            // A block running elsewhere may wait for this thread (a hand-over to main): serve it.
            waitServing(locker, m_idle, [&] {
                return std::all_of(m_running.begin(), m_running.end(),
                                   [&](std::thread::id id) { return id == self; });
            });
            // The captures go now, unless the block is removing itself from inside.
            if (m_running.empty())
                released = std::move(m_block);
        }
    }

private:
    void invoke(const Notification &notification)
    {
        const auto self = std::this_thread::get_id();
        {
            std::lock_guard locker(m_lock);
            if (!m_alive)
                return;
            m_running.push_back(self);
        }
        struct Leave
        {
            Registration *registration;
            std::thread::id id;
            ~Leave()
            {
                {
                    std::lock_guard locker(registration->m_lock);
                    auto &running = registration->m_running;
                    running.erase(std::find(running.begin(), running.end(), id));
                }
                registration->m_idle.notify_all();
            }
        } leave {this, self};
        m_block(notification);
    }

    const QString m_name;
    const void *const m_object;
    const NotificationDelivery m_delivery;
    QMetaObject::Connection m_contextGone;
    ThreadMailbox *m_mailbox = nullptr; // under m_lock once registered

    std::mutex m_lock;
    std::condition_variable m_idle;
    bool m_alive = true;
    Block m_block;
    std::vector<std::thread::id> m_running; // threads inside the block, one entry per call
};

NotificationDelivery NotificationDelivery::onThreadOf(QObject *context)
{
    NotificationDelivery delivery;
    delivery.m_context = context;
    return delivery;
}

NotificationCenter &NotificationCenter::defaultCenter()
{
    // Never destroyed: threads may still post while the process ends.
    static NotificationCenter *center = new NotificationCenter();
    return *center;
}

NotificationCenter::NotificationCenter() = default;

NotificationCenter::~NotificationCenter() = default;

NotificationCenter::ObserverToken NotificationCenter::addObserver(const QString &name,
                                                                  const void *object,
                                                                  NotificationDelivery delivery,
                                                                  Block block)
{
    auto registration = std::make_shared<Registration>(name, object, delivery, std::move(block));
    registration->watchContext();
    std::lock_guard locker(m_lock);
    m_observers[name].push_back(registration);
    return registration;
}

void NotificationCenter::removeObserver(const ObserverToken &token)
{
    if (!token)
        return;
    {
        std::lock_guard locker(m_lock);
        const auto found = m_observers.find(token->name());
        if (found != m_observers.end()) {
            std::erase(found->second, token);
            if (found->second.empty())
                m_observers.erase(found);
        }
    }
    token->remove();
}

void NotificationCenter::post(const QString &name, const void *object, const QVariantMap &userInfo)
{
    std::vector<ObserverToken> matching;
    {
        std::lock_guard locker(m_lock);
        const auto found = m_observers.find(name);
        if (found == m_observers.end())
            return;
        for (const auto &registration : found->second) {
            if (registration->matches(object))
                matching.push_back(registration);
        }
    }
    const Notification notification {name, object, userInfo};
    for (const auto &registration : matching)
        registration->deliver(notification);
}

} // namespace platform
