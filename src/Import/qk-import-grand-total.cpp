/*
 * Converts the records to document objects and sends each through the JSON import. They share one
 * session, from which each takes its group date. The recent list is selected before the
 * conversion, so the selection changes even when no objects result.
 */
#include "Import/grand-total-records.h"
#include "Import/qk-import-session.h"
#include "Import/qk-import.h"
#include "Libs/Extensions/notification-names.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/notification-center.h"

void QKImport::importFromGrandTotal(const QVariant &records, bool showAllDuplicates)
{
    vqLog().info(QStringLiteral("Start importing entries from GT"));
    const auto session = std::make_shared<QKImportSession>();
    platform::NotificationCenter::defaultCenter().post(
        NotificationName::vqShouldSelectTreeNode, nullptr,
        {{NotificationName::objectKey, QStringLiteral("filter/recent")}});
    const auto objects = grandTotalDocumentObjects(records, showAllDuplicates);
    if (!objects)
        return;
    for (const QVariantMap &object : *objects)
        addImportWithJson(object, session);
}
