/*
 * Fans each log message and flush out to the registered handlers. The list is copy-on-write:
 * adding and removing build a new list under the mutex and swap the pointer, while dispatch copies
 * the pointer and iterates without the lock. A handler removed during a dispatch can therefore
 * still receive that message, and the snapshot keeps it alive until the dispatch ends.
 */
#include "Libs/LoggingCommon/log-hub.h"

#include <algorithm>

VqLogHub &VqLogHub::shared()
{
    static VqLogHub *hub = new VqLogHub(); // never released: logging works until exit
    return *hub;
}

std::shared_ptr<const VqLogHub::HandlerList> VqLogHub::snapshot() const
{
    QMutexLocker locker(&m_lock);
    return m_handlers;
}

void VqLogHub::addHandler(std::shared_ptr<VqLogHandler> handler)
{
    // log() and flush() call every entry unchecked, so a null one must not get in.
    if (!handler)
        return;
    QMutexLocker locker(&m_lock);
    const auto same = [&](const auto &h) { return h.get() == handler.get(); };
    if (std::any_of(m_handlers->begin(), m_handlers->end(), same))
        return;
    auto next = std::make_shared<HandlerList>(*m_handlers);
    next->push_back(std::move(handler));
    m_handlers = std::move(next);
}

void VqLogHub::removeHandler(const VqLogHandler *handler)
{
    QMutexLocker locker(&m_lock);
    auto next = std::make_shared<HandlerList>(*m_handlers);
    std::erase_if(*next, [&](const auto &h) { return h.get() == handler; });
    if (next->size() != m_handlers->size())
        m_handlers = std::move(next);
}

void VqLogHub::log(VqLogLevel level, const char *file, const char *function, int line,
                   const std::optional<QString> &context, const QString &message,
                   const QVariant &userInfo)
{
    const auto handlers = snapshot();
    for (const auto &handler : *handlers)
        handler->log(level, file, function, line, context, message, userInfo);
}

void VqLogHub::flush()
{
    const auto handlers = snapshot();
    for (const auto &handler : *handlers)
        handler->flush();
}
