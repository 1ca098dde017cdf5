#include "screenshot-registry.h"

namespace screenshots {

// A function-local list, so that registrations in other files' static initialisers find it
// built whatever the order of initialisation.
static std::vector<Shot> &registry()
{
    static std::vector<Shot> shots;
    return shots;
}

Registration::Registration(Shot shot)
{
    registry().push_back(std::move(shot));
}

const std::vector<Shot> &allShots()
{
    return registry();
}

} // namespace screenshots
