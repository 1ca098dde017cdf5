#include "Export/json-export.h"

#include "Database/Schema/document-schema.h"
#include "Export/export-file-write.h"
#include "Libs/Extensions/json-writer.h"

QByteArray jsonExportBytes(const std::vector<std::shared_ptr<DocumentSchema>> &documents)
{
    // Element by element: the same text as writing the whole array at once, without holding
    // every document's form in memory together.
    QByteArray bytes("[");
    bool first = true;
    for (const auto &document : documents) {
        const std::optional<QVariantMap> form = document->toJsonRecord();
        if (!form)
            continue;
        if (!first)
            bytes.append(',');
        first = false;
        bytes.append(vqJSONData(*form, false));
    }
    bytes.append(']');
    return bytes;
}

bool exportJSON(const std::vector<std::shared_ptr<DocumentSchema>> &documents, const QUrl &url)
{
    return writeExportFile(url, jsonExportBytes(documents),
                           QStringLiteral("Export: Error exporting JSON: "));
}
