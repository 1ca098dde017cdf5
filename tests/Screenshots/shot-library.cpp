/*
 * Collects close functions from anywhere in the program and runs each once, newest first, when the
 * application quits or on a direct call.
 */
#include "shot-library.h"

#include <QCoreApplication>
#include <utility>
#include <vector>

namespace screenshots {
namespace {

std::vector<std::function<void()>> &pendingCloses()
{
    static std::vector<std::function<void()>> closes;
    return closes;
}

} // namespace

void closeShotLibraries()
{
    // The list is emptied before the calls, so a second run finds nothing to close twice.
    auto closes = std::exchange(pendingCloses(), {});
    for (auto it = closes.rbegin(); it != closes.rend(); ++it)
        (*it)();
}

void closeBeforeApplicationEnds(std::function<void()> close)
{
    // Being static, this connects on the first registration only; the application object must
    // exist by then.
    static const bool connected = QObject::connect(
        QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &closeShotLibraries);
    Q_UNUSED(connected);
    pendingCloses().push_back(std::move(close));
}

} // namespace screenshots
