#include "Export/json-export.h"

#include "Database/Schema/document-schema.h"
#include "Export/export-file-write.h"
#include "Platform/Store/record-prefetch.h"

#include <functional>

namespace {

// The size at which a part of the text is handed on to be written: large enough that a write
// costs little beside its bytes, small enough that writing starts early.
constexpr size_t partSize = size_t(512) << 10;

// The text record by record, handed to `part` in pieces of about partSize bytes each (a
// record's form is never split): together the same text as writing the whole array at once.
void jsonExportParts(const std::vector<std::shared_ptr<DocumentSchema>> &documents,
                     const std::function<void(std::string &&part)> &part)
{
    std::string text("[");
    text.reserve(partSize + partSize / 4);
    bool first = true;
    for (size_t i = 0; i < documents.size(); ++i) {
        platform::prefetchAhead(documents, i);
        const size_t before = text.size();
        if (!first)
            text.push_back(',');
        if (documents[i]->vqAppendJsonRecord(text)) {
            first = false;
        } else {
            text.resize(before);
            continue;
        }
        if (text.size() >= partSize) {
            part(std::move(text));
            text = std::string();
            text.reserve(partSize + partSize / 4);
        }
    }
    text.push_back(']');
    part(std::move(text));
}

} // namespace

std::string jsonExportText(const std::vector<std::shared_ptr<DocumentSchema>> &documents)
{
    std::string whole;
    jsonExportParts(documents, [&](std::string &&part) { whole += part; });
    return whole;
}

bool exportJSON(const std::vector<std::shared_ptr<DocumentSchema>> &documents, const QUrl &url)
{
    return writeExportFileInParts(
        url, [&](const ExportPartSink &sink) { jsonExportParts(documents, sink); },
        QStringLiteral("Export: Error exporting JSON: "));
}
