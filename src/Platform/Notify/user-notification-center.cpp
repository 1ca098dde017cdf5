/*
 * Posts notifications over D-Bus and brings clicks back to the program. The public center only
 * wraps each call in a closure for the bridge's mailbox; the bridge holds all the state and uses
 * it on one thread, so there are no locks. A request either waits in m_pending behind a timer or
 * goes straight to deliver(), which learns the service's capabilities before notify() sends the
 * message. The id in the service's reply moves the request into m_posted, where a later click
 * finds its identifier and userInfo until the notification closes.
 */
#include "Platform/Notify/user-notification-center.h"

#include "Platform/Foundation/thread-mailbox.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

// The raw image a notification carries ("image-data", signature (iiibiiay)).
struct NotificationImageData
{
    // Must be in this format, as the operator below sends fixed values for alpha, bits per sample
    // and channels.
    QImage image; // RGBA8888

    friend QDBusArgument &operator<<(QDBusArgument &argument, const NotificationImageData &data)
    {
        const QImage &image = data.image;
        argument.beginStructure();
        // The order and types of these fields are the wire signature, so neither may change. A 3
        // by 2 bitmap goes out as 3, 2, 12 bytes per row, true, 8, 4 and then 24 bytes of pixels.
        argument << image.width() << image.height() << int(image.bytesPerLine()) << true << 8 << 4
                 << QByteArray(reinterpret_cast<const char *>(image.constBits()),
                               image.sizeInBytes());
        argument.endStructure();
        return argument;
    }
    // Registering the type with D-Bus needs both operators, even though nothing reads this one.
    friend const QDBusArgument &operator>>(const QDBusArgument &argument, NotificationImageData &)
    {
        return argument; // only ever sent
    }
};

} // namespace

// The macro must stand outside every namespace, which is why the platform namespace opens only
// after it.
Q_DECLARE_METATYPE(NotificationImageData)

namespace platform {

// Lives on the thread that constructs it, where its timers, D-Bus replies and slots also run.
// Being a Q_OBJECT class in a source file, it needs the moc include at the end.
class UserNotificationBridge : public QObject
{
    Q_OBJECT
public:
    explicit UserNotificationBridge(const QDBusConnection &connection)
        : m_bus(connection), m_mailbox(new ThreadMailbox(thread()))
    {
        // Has to happen before the first image is put into a message, or D-Bus cannot marshal the
        // type.
        qDBusRegisterMetaType<NotificationImageData>();
        // The slots are matched by their text signature, so their parameter types must stay those
        // of the D-Bus signals.
        m_bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                      SLOT(actionInvoked(uint, QString)));
        m_bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                      SLOT(notificationClosed(uint, uint)));
    }

    // The mailbox is no child of the bridge, so it has to be let go here.
    ~UserNotificationBridge() override { m_mailbox->deleteLater(); }

    // Hands work to the bridge's thread (closures still waiting when it goes are dropped).
    ThreadMailbox &mailbox() { return *m_mailbox; }

    void requestAuthorization(UserNotificationCenter::AuthorizationHandler handler)
    {
        QDBusConnectionInterface *bus = m_bus.interface();
        // Without a connection there is no bus interface to ask, so the handler is answered right
        // away.
        if (!m_bus.isConnected() || !bus) {
            return handler(false,
                           NotifyError(NotifyError::Code::serviceUnavailable,
                                       QStringLiteral("There is no session bus.")));
        }
        const auto answer = [handler](bool present) {
            if (present)
                handler(true, std::nullopt);
            else
                handler(false,
                        NotifyError(NotifyError::Code::serviceUnavailable,
                                    QStringLiteral("No notification service runs.")));
        };
        watch(bus->asyncCall(QStringLiteral("NameHasOwner"), service),
              [this, bus, answer](QDBusPendingCallWatcher &call) {
                  // A failed call reads as false here and as an empty list below, so bus errors
                  // end in the same refusal as a missing service.
                  if (QDBusPendingReply<bool>(call).value())
                      return answer(true);
                  // A service the bus starts on the first call counts as present.
                  watch(bus->asyncCall(QStringLiteral("ListActivatableNames")),
                        [answer](QDBusPendingCallWatcher &names) {
                            answer(QDBusPendingReply<QStringList>(names).value().contains(service));
                        });
              });
    }

    void add(const NotificationRequest &request, UserNotificationCenter::Completion completion)
    {
        // A trigger that is now or already past is delivered at once. For a future one the
        // completion reports that the request was scheduled, since wake() later delivers it
        // without a completion.
        if (request.triggerDate && QDateTime::currentDateTime() < *request.triggerDate) {
            schedule(request);
            if (completion)
                completion(std::nullopt);
            return;
        }
        deliver(request, std::move(completion));
    }

    void setCategories(const QList<NotificationCategory> &categories) { m_categories = categories; }

    QList<NotificationRequest> pendingRequests() const
    {
        QList<NotificationRequest> requests;
        for (const Pending &pending : m_pending)
            requests.append(pending.request);
        // The hash has no useful order, so the requests are sorted here. Dereferencing the date is
        // valid because only schedule() fills m_pending, and add() calls it only for requests with
        // a date.
        std::stable_sort(requests.begin(), requests.end(),
                         [](const NotificationRequest &a, const NotificationRequest &b) {
                             return *a.triggerDate < *b.triggerDate;
                         });
        return requests;
    }

    void removePending()
    {
        // Deleting a timer also stops it, so no wake() follows for a removed request.
        for (const Pending &pending : std::as_const(m_pending))
            delete pending.timer;
        m_pending.clear();
    }

    void removeDelivered()
    {
        for (auto posted = m_posted.cbegin(); posted != m_posted.cend(); ++posted) {
            QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface,
                                                               QStringLiteral("CloseNotification"));
            call << posted.key();
            // The reply is not awaited. The ids are forgotten below straight away, so a click that
            // arrives after this reaches no handler.
            m_bus.asyncCall(call);
        }
        m_posted.clear();
    }

    void deliver(const NotificationRequest &request, UserNotificationCenter::Completion completion)
    {
        // Filled by the first successful answer and kept from then on. After a failed one it stays
        // empty, so the next request asks again.
        if (m_capabilities) {
            notify(request, std::move(completion));
            return;
        }
        // Whether bodies are read as markup decides how they are escaped; asked once.
        QDBusMessage ask = QDBusMessage::createMethodCall(service, path, interface,
                                                          QStringLiteral("GetCapabilities"));
        // The request is captured by value because the caller's reference is gone by the time the
        // reply comes.
        watch(m_bus.asyncCall(ask), [this, request, completion](QDBusPendingCallWatcher &call) {
            const QDBusPendingReply<QStringList> reply(call);
            if (reply.isError())
                return fail(completion, reply.error());
            m_capabilities = reply.value();
            notify(request, completion);
        });
    }

    void setResponseHandler(UserNotificationCenter::ResponseHandler handler)
    {
        m_responseHandler = std::move(handler);
    }

private Q_SLOTS:
    void actionInvoked(uint id, const QString &action)
    {
        // An id that is not in the table belongs to no notification this bridge has on show, so
        // the signal is ignored.
        const auto posted = m_posted.constFind(id);
        if (posted == m_posted.cend() || !m_responseHandler)
            return;
        m_responseHandler({posted->identifier, action, posted->content.userInfo});
    }

    void notificationClosed(uint id, uint) { m_posted.remove(id); }

private:
    struct Pending
    {
        NotificationRequest request;
        QTimer *timer = nullptr;
    };

    // The timer wakes at most hourly, so a clock set forward or a suspended machine delays a
    // reminder by an hour at most.
    void schedule(const NotificationRequest &request)
    {
        // A request with the same identifier replaces the waiting one. The old timer must go
        // first, as the insert below overwrites the only pointer to it.
        if (const auto old = m_pending.constFind(request.identifier); old != m_pending.cend())
            delete old->timer;
        auto *timer = new QTimer(this);
        timer->setSingleShot(true);
        m_pending.insert(request.identifier, {request, timer});
        const QString identifier = request.identifier;
        // The timer remembers the identifier rather than an iterator, which other inserts and
        // removals could invalidate.
        connect(timer, &QTimer::timeout, this, [this, identifier] { wake(identifier); });
        arm(timer, *request.triggerDate);
    }

    static void arm(QTimer *timer, const QDateTime &when)
    {
        constexpr qint64 hourMs = 3600 * 1000;
        // A trigger 150 minutes away is reached in waits of 60, 60 and 30 minutes. A time that has
        // passed meanwhile gives 0 and fires on the next turn of the event loop; the upper bound
        // also keeps the value within int.
        timer->start(
            int(std::clamp<qint64>(QDateTime::currentDateTime().msecsTo(when), 0, hourMs)));
    }

    void wake(const QString &identifier)
    {
        const auto pending = m_pending.find(identifier);
        if (pending == m_pending.end())
            return;
        // The timer ended an hourly stretch, or the clock was set back: wait again for what is
        // left.
        if (QDateTime::currentDateTime() < *pending->request.triggerDate) {
            arm(pending->timer, *pending->request.triggerDate);
            return;
        }
        // Copied before the erase, which destroys the entry. The timer goes by deleteLater()
        // because this runs inside its own timeout signal.
        const NotificationRequest request = pending->request;
        pending->timer->deleteLater();
        m_pending.erase(pending);
        deliver(request, {});
    }

    // Runs `done` with the finished call, then lets the watcher go, so `done` must not keep the
    // reference. The watcher is a child of the bridge: if the bridge goes first, `done` is never
    // called.
    template<class Done>
    void watch(const QDBusPendingCall &call, Done done)
    {
        auto *watcher = new QDBusPendingCallWatcher(call, this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [done](QDBusPendingCallWatcher *finished) {
                    done(*finished);
                    finished->deleteLater();
                });
    }

    static void fail(const UserNotificationCenter::Completion &completion, const QDBusError &error)
    {
        if (!completion)
            return;
        // These three mean that nobody was there to take the call; any other error counts as a
        // failed delivery.
        const bool absent = error.type() == QDBusError::ServiceUnknown
            || error.type() == QDBusError::NoServer || error.type() == QDBusError::Disconnected;
        completion(NotifyError(
            absent ? NotifyError::Code::serviceUnavailable : NotifyError::Code::deliveryFailed,
            QStringLiteral("The notification was not shown: ") + error.message()));
    }

    void notify(const NotificationRequest &request, UserNotificationCenter::Completion completion)
    {
        const MutableNotificationContent &content = request.content;
        // Needs m_capabilities to be set, which deliver() sees to before it calls this.
        const bool markup = m_capabilities->contains(QStringLiteral("body-markup"));
        QStringList lines;
        // Empty parts are left out, so a body without a subtitle does not start with a blank line.
        // Escaping happens only where markup is read; elsewhere the user would see the entities as
        // text.
        for (const QString &line : {content.subtitle, content.body}) {
            if (!line.isEmpty())
                lines.append(markup ? line.toHtmlEscaped() : line);
        }
        QVariantMap hints;
        // Has to be a byte on the wire; a plain int would be marshalled as another D-Bus type.
        hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(1)));
        if (content.defaultSound)
            hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
        const QString desktopEntry = QGuiApplication::desktopFileName();
        if (!desktopEntry.isEmpty())
            hints.insert(QStringLiteral("desktop-entry"), desktopEntry);
        if (!content.attachments.isEmpty()) {
            NotificationImageData image {
                content.attachments.first().image().convertToFormat(QImage::Format_RGBA8888)};
            hints.insert(QStringLiteral("image-data"), QVariant::fromValue(image));
        }
        QStringList actions;
        if (m_capabilities->contains(QStringLiteral("actions"))) {
            // A flat list of identifier and title in turn: with one category action "open" titled
            // "Open" it reads default, Show, open, Open. The identifier is what actionInvoked()
            // gets back. A service without actions gets an empty list.
            actions = {NotificationResponse::defaultActionIdentifier, QStringLiteral("Show")};
            for (const NotificationCategory &category : std::as_const(m_categories)) {
                if (category.identifier != content.categoryIdentifier)
                    continue;
                for (const NotificationAction &action : category.actions)
                    actions << action.identifier << action.title;
            }
        }

        QDBusMessage call
            = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
        // The arguments are positional and typed, so the uint and int casts are part of the call's
        // signature.
        call << QCoreApplication::applicationName() << uint(0) << QString() << content.title
             << lines.join(u'\n') << actions << hints << int(-1);
        watch(m_bus.asyncCall(call), [this, request, completion](QDBusPendingCallWatcher &sent) {
            const QDBusPendingReply<uint> reply(sent);
            if (reply.isError())
                return fail(completion, reply.error());
            // The id is known only from this reply on. The request is stored before the completion
            // runs, so a click after that finds it.
            m_posted.insert(reply.value(), request);
            if (completion)
                completion(std::nullopt);
        });
    }

    QDBusConnection m_bus;
    ThreadMailbox *m_mailbox;
    std::optional<QStringList> m_capabilities;
    QHash<uint, NotificationRequest> m_posted; // shown and not yet closed
    QHash<QString, Pending> m_pending; // by identifier; the timers are children of the bridge
    QList<NotificationCategory> m_categories;
    UserNotificationCenter::ResponseHandler m_responseHandler;
};

UserNotificationCenter &UserNotificationCenter::current()
{
    // Never destroyed: its bus connection must not be torn down after the application's end.
    static auto *center = new UserNotificationCenter;
    return *center;
}

UserNotificationCenter::UserNotificationCenter(const QDBusConnection &connection)
    : m_bridge(std::make_unique<UserNotificationBridge>(connection))
{ }

// Defined here because unique_ptr can delete the bridge only where its class is complete.
UserNotificationCenter::~UserNotificationCenter() = default;

// Every call runs on the bridge's thread, whatever thread it comes from.
template<class Work>
static void onBridgeThread(UserNotificationBridge *bridge, Work work)
{
    // The closure may run after the bridge is gone, so it holds a QPointer and tests it when it
    // runs, not when it is posted.
    bridge->mailbox().post([bridge = QPointer(bridge), work = std::move(work)] {
        if (bridge)
            work(*bridge);
    });
}

void UserNotificationCenter::requestAuthorization(AuthorizationHandler handler)
{
    onBridgeThread(m_bridge.get(), [handler = std::move(handler)](UserNotificationBridge &bridge) {
        bridge.requestAuthorization(handler);
    });
}

void UserNotificationCenter::add(const NotificationRequest &request, Completion completion)
{
    // Both arguments are stored in the closure, as add() returns before the work starts.
    onBridgeThread(m_bridge.get(),
                   [request, completion = std::move(completion)](UserNotificationBridge &bridge) {
                       bridge.add(request, completion);
                   });
}

void UserNotificationCenter::setNotificationCategories(
    const QList<NotificationCategory> &categories)
{
    onBridgeThread(m_bridge.get(), [categories](UserNotificationBridge &bridge) {
        bridge.setCategories(categories);
    });
}

void UserNotificationCenter::getPendingNotificationRequests(
    std::function<void(QList<NotificationRequest>)> handler)
{
    // The handler gets a copy of the list, so later changes to the pending requests do not reach
    // it. It must be callable, since it is called without a test.
    onBridgeThread(m_bridge.get(), [handler = std::move(handler)](UserNotificationBridge &bridge) {
        handler(bridge.pendingRequests());
    });
}

void UserNotificationCenter::removeAllPendingNotificationRequests()
{
    onBridgeThread(m_bridge.get(), [](UserNotificationBridge &bridge) { bridge.removePending(); });
}

void UserNotificationCenter::removeAllDeliveredNotifications()
{
    onBridgeThread(m_bridge.get(),
                   [](UserNotificationBridge &bridge) { bridge.removeDelivered(); });
}

void UserNotificationCenter::setResponseHandler(ResponseHandler handler)
{
    onBridgeThread(m_bridge.get(), [handler = std::move(handler)](UserNotificationBridge &bridge) {
        bridge.setResponseHandler(handler);
    });
}

} // namespace platform

#include "user-notification-center.moc"
