#pragma once

#include "Platform/Foundation/installed-service.h"

#include <memory>

namespace testsupport {

// Installs `service` (null for none) in an installed-service slot for one test and puts back
// what was there before, so that a test can show a lower layer with or without the
// implementation that the program installs at start-up.
template<class Interface>
class ServiceOverride
{
public:
    ServiceOverride(platform::InstalledService<Interface> &slot, std::shared_ptr<Interface> service)
        : m_slot(slot), m_previous(slot.get())
    {
        m_slot.set(std::move(service));
    }
    ~ServiceOverride() { m_slot.set(std::move(m_previous)); }
    ServiceOverride(const ServiceOverride &) = delete;
    ServiceOverride &operator=(const ServiceOverride &) = delete;

private:
    platform::InstalledService<Interface> &m_slot;
    std::shared_ptr<Interface> m_previous;
};

} // namespace testsupport
