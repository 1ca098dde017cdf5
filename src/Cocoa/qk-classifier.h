#pragma once

#include <QString>
#include <optional>

class DocumentSchema;

// The text fingerprint that learns a document's sender: at most 12 lower-case letters and
// blanks from the first two suitable lines of the content; documents with equal fingerprints
// are taken to come from the same sender.
class QKClassifier
{
public:
    static QString metaData(const DocumentSchema &document);
    // The same for a content text; empty when it yields fewer than 3 characters.
    static QString metaData(const std::optional<QString> &content);
};
