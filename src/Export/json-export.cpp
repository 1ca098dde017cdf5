#include "Export/json-export.h"

#include "Database/Schema/document-schema.h"
#include "Export/export-file-write.h"
#include "Libs/Extensions/json-writer.h"

QByteArray jsonExportBytes(const std::vector<std::shared_ptr<DocumentSchema>> &documents)
{
    QVariantList array;
    for (const auto &document : documents) {
        if (const std::optional<QVariantMap> form = document->toJsonRecord())
            array.append(*form);
    }
    return vqJSONData(array, false);
}

bool exportJSON(const std::vector<std::shared_ptr<DocumentSchema>> &documents, const QUrl &url)
{
    return writeExportFile(url, jsonExportBytes(documents),
                           QStringLiteral("Export: Error exporting JSON: "));
}
