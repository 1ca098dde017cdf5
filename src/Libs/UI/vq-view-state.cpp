/*
 * Converts between raw numbers, view states and log names; the name table is indexed by the enum's
 * value, so its order and length must follow the enum.
 */
#include "Libs/UI/vq-view-state.h"

#include <array>

namespace {
constexpr std::array<const char *, 5> stateNames {"initial", "loaded", "visible", "hidden",
                                                  "invalidated"};
}

std::optional<VqViewState> vqViewStateFromRaw(int raw)
{
    if (raw < 0 || raw >= int(stateNames.size()))
        return std::nullopt;
    return VqViewState(raw);
}

QString vqViewStateText(VqViewState state)
{
    return QString::fromLatin1(stateNames.at(std::size_t(state)));
}
