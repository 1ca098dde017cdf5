/*
 * Turns library states into their names, and raw integers into states.
 */
#include "Javascript/qk-script-library.h"

QString libraryStateDescription(LibraryState state)
{
    switch (state) {
    case LibraryState::initializing:
        return QStringLiteral("initializing");
    case LibraryState::ready:
        return QStringLiteral("ready");
    case LibraryState::closing:
        return QStringLiteral("closing");
    case LibraryState::closed:
        return QStringLiteral("closed");
    }
    return {};
}

std::optional<LibraryState> libraryStateFromRawValue(int raw)
{
    // The cast below checks nothing, so these bounds must match the first and last enum values.
    if (raw < 0 || raw > 3)
        return std::nullopt;
    return LibraryState(raw);
}
