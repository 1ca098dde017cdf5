#include "Export/json-export.h"

#include "Database/Schema/document-schema.h"
#include "Export/export-file-write.h"
#include "Platform/Store/record-prefetch.h"

#include <algorithm>

std::string jsonExportText(const std::vector<std::shared_ptr<DocumentSchema>> &documents)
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
        // The records of an export are much alike: room for all of them at the first one's
        // size (and a tenth more), instead of the text being copied each time it outgrows;
        // at most 64 MiB, as one record's long notes say little about the others.
        if (i == 0)
            text.reserve(
                std::min<size_t>(text.size() * documents.size() * 11 / 10 + 2, size_t(64) << 20));
    }
    text.push_back(']');
    return text;
}

bool exportJSON(const std::vector<std::shared_ptr<DocumentSchema>> &documents, const QUrl &url)
{
    const std::string text = jsonExportText(documents);
    return writeExportFile(url, QByteArrayView(text.data(), qsizetype(text.size())),
                           QStringLiteral("Export: Error exporting JSON: "));
}
