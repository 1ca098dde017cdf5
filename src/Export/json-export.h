#pragma once

#include <QUrl>
#include <memory>
#include <string>
#include <vector>

class DocumentSchema;

// The export's JSON file: one array of the documents' JSON forms in order, null values kept,
// UTF-8 without a byte-order mark.
std::string jsonExportText(const std::vector<std::shared_ptr<DocumentSchema>> &documents);

// Writes jsonExportText() atomically to the URL, never creating its folder; the text is made
// and written in parts at once, never held whole. On failure the error "Export: Error
// exporting JSON: " is logged and presented, an older file at the URL is kept, and false
// returned.
bool exportJSON(const std::vector<std::shared_ptr<DocumentSchema>> &documents, const QUrl &url);
