#pragma once

#include <QMutex>
#include <memory>

namespace platform {

// The slot through which a lower layer calls an implementation that a higher layer installs at
// start-up (tests install theirs). get() hands out a shared reference, so a caller keeps the
// service alive while it uses it and no lock is held across the call. Any thread.
template<class Interface>
class InstalledService
{
public:
    std::shared_ptr<Interface> get() const
    {
        QMutexLocker locker(&m_lock);
        return m_service;
    }

    void set(std::shared_ptr<Interface> service)
    {
        QMutexLocker locker(&m_lock);
        // The old service, if any, is destroyed with the parameter, after the lock is released.
        m_service.swap(service);
    }

private:
    mutable QMutex m_lock;
    std::shared_ptr<Interface> m_service;
};

} // namespace platform
