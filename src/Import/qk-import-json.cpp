#include "Import/qk-import.h"
#include "Libs/Extensions/value-description.h"
#include "Libs/LoggingCommon/logger.h"

// Stands in until the document JSON import exists: the value is logged and nothing is queued.
void QKImport::addImportWithJson(const QVariant &json, const std::shared_ptr<QKImportSession> &)
{
    vqLog().warning(QStringLiteral("Unexpected JSON object to import ") + vqValueDescription(json));
}
