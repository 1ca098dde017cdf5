/*
 * Passes preset bytes to the installed reader and turns a VqJSONError into a logged warning and
 * false; other exceptions travel on to the caller.
 */
#include "Settings/UserDefaults/user-defaults-squeeze.h"

#include "Libs/Extensions/json-error.h"
#include "Libs/LoggingCommon/logger.h"
#include "Settings/UserDefaults/squeeze-mode-definitions-reader.h"

bool vqLoadSqueezeModeDefinitions(const QByteArray &bytes)
{
    // The local shared_ptr keeps the reader alive until the call returns.
    const std::shared_ptr<SqueezeModeDefinitionsReader> reader
        = squeezeModeDefinitionsReader().get();
    if (!reader)
        return false;
    try {
        reader->loadDefinitions(bytes);
        return true;
    } catch (const VqJSONError &error) {
        vqLog().warning(QStringLiteral("Squeeze mode read error: ") + error.message());
        return false;
    }
}
