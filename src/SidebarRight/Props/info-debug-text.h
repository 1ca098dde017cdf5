#pragma once

#include <QString>
#include <QStringList>

class DocumentSchema;

// The stored values of a document as pretty-printed JSON with sorted keys, for the debug row:
// a missing value is null, dates are their UTC description (an empty text without date), the
// tag and tax lists are parsed from their JSON text (null when missing or no JSON). Empty for
// no document.
QString vqInfoDebugText(const DocumentSchema *document);

// The document keys whose change changes that text.
QStringList vqInfoDebugTextKeys();
