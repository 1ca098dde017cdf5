#include "Settings/UserDefaults/user-defaults-squeeze.h"

#include "Libs/Extensions/json-error.h"
#include "Libs/LoggingCommon/logger.h"
#include "Libs/PDF/smart-pdf-squeeze-mode.h"

bool vqLoadSqueezeModeDefinitions(const QByteArray &bytes)
{
    try {
        SmartPDFSqueezeMode::setPresets(SmartPDFSqueezeMode::decodeList(bytes));
        return true;
    } catch (const VqJSONError &error) {
        vqLog().warning(QStringLiteral("Squeeze mode read error: ") + error.message());
        return false;
    }
}
