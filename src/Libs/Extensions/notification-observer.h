#pragma once

#include "Platform/Foundation/notification-center.h"

#include <QList>
#include <QString>

// The notification registrations of one owner, removed together, at the latest when the
// observer object goes. Every registration and removal is logged at debug level under
// "#obs" with the object's name, which makes forgotten registrations visible.
//
// Not locked: its owner uses it from one thread at a time.
class VqNotificationObserver
{
public:
    // Named label + "." + a process-wide running number: the first "library" is "library.0".
    explicit VqNotificationObserver(const QString &label);
    // Logs and removes every registration still held.
    virtual ~VqNotificationObserver();
    VqNotificationObserver(const VqNotificationObserver &) = delete;
    VqNotificationObserver &operator=(const VqNotificationObserver &) = delete;

    const QString &name() const { return m_name; }
    qint64 observerCount() const { return m_observerCount; }
    const QList<platform::NotificationCenter::ObserverToken> &observers() const
    {
        return m_observers;
    }

    // Registers the block with the default centre for `notificationName`, from any sender;
    // the delivery says where it runs (default: on the posting thread).
    virtual void addObserver(const QString &notificationName,
                             platform::NotificationDelivery delivery,
                             platform::NotificationCenter::Block block);
    // Removes every registration, in the order they were added. The object can be used again.
    virtual void removeObservers();

private:
    QString m_name;
    qint64 m_observerCount = 0;
    QList<platform::NotificationCenter::ObserverToken> m_observers;
};
