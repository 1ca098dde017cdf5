#pragma once

#include "Libs/LoggingCommon/log-handler.h"

#include <QMutex>
#include <memory>
#include <vector>

// Hands every message to all registered handlers, in registration order. Handlers are called
// outside the lock on a snapshot of the list, so a handler may add or remove handlers
// (itself included) while a message is being dispatched.
class VqLogHub : public VqLogHandler
{
public:
    static VqLogHub &shared();

    // Adds the handler unless this very object is registered already; the hub keeps it alive.
    virtual void addHandler(std::shared_ptr<VqLogHandler> handler);
    // Removes every entry that is this object; an unknown handler changes nothing.
    virtual void removeHandler(const VqLogHandler *handler);

    void log(VqLogLevel level, const char *file, const char *function, int line,
             const std::optional<QString> &context, const QString &message,
             const QVariant &userInfo) override;
    void flush() override;

    VqLogHub() = default;

private:
    using HandlerList = std::vector<std::shared_ptr<VqLogHandler>>;
    // Replaced, never changed in place: a snapshot is one shared_ptr copy.
    std::shared_ptr<const HandlerList> snapshot() const;

    mutable QMutex m_lock;
    std::shared_ptr<const HandlerList> m_handlers = std::make_shared<HandlerList>();
};
