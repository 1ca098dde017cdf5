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

void closeAll()
{
    auto closes = std::exchange(pendingCloses(), {});
    for (auto it = closes.rbegin(); it != closes.rend(); ++it)
        (*it)();
}

} // namespace

void closeBeforeApplicationEnds(std::function<void()> close)
{
    if (pendingCloses().empty())
        qAddPostRoutine(closeAll);
    pendingCloses().push_back(std::move(close));
}

} // namespace screenshots
