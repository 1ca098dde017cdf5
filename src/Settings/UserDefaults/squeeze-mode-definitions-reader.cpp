/*
 * Keeps the process's single reader slot in a function-local static, built on first call.
 */
#include "Settings/UserDefaults/squeeze-mode-definitions-reader.h"

platform::InstalledService<SqueezeModeDefinitionsReader> &squeezeModeDefinitionsReader()
{
    static platform::InstalledService<SqueezeModeDefinitionsReader> slot;
    return slot;
}
