#include "Platform/Document/window-controller.h"

#include "Platform/Document/document.h"

namespace platform {

namespace {

WindowControllerFactory &installedFactory()
{
    static WindowControllerFactory factory;
    return factory;
}

} // namespace

WindowController::~WindowController() = default;

void setWindowControllerFactory(WindowControllerFactory factory)
{
    installedFactory() = std::move(factory);
}

std::unique_ptr<WindowController> Document::makeWindowController(const QString &kind)
{
    // A copy, so that a factory that installs another one while it runs stays alive.
    const WindowControllerFactory factory = installedFactory();
    return factory ? factory(*this, kind) : nullptr;
}

} // namespace platform
