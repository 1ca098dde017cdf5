#include "Export/json-export.h"

#include "Database/Schema/document-schema.h"
#include "Export/export-file-write.h"
#include "Platform/Store/record-prefetch.h"

QByteArray jsonExportBytes(const std::vector<std::shared_ptr<DocumentSchema>> &documents)
{
    // Record by record into one text: the same text as writing the whole array at once, without
    // holding every document's form in memory together.
    std::string text("[");
    for (size_t i = 0; i < documents.size(); ++i) {
        platform::prefetchAhead(documents, i);
        const size_t before = text.size();
        if (before > 1)
            text.push_back(',');
        if (!documents[i]->vqAppendJsonRecord(text))
            text.resize(before);
    }
    text.push_back(']');
    return QByteArray(text.data(), qsizetype(text.size()));
}

bool exportJSON(const std::vector<std::shared_ptr<DocumentSchema>> &documents, const QUrl &url)
{
    return writeExportFile(url, jsonExportBytes(documents),
                           QStringLiteral("Export: Error exporting JSON: "));
}
