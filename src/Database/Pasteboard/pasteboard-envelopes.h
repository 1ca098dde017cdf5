#pragma once

#include <QByteArray>
#include <memory>
#include <vector>

class DocumentSchema;
class QKFolvaraLibrary;

// The JSON texts of the three generations of the own pasteboard type over one set of
// documents, in list order. The newest ("…pasteboard.3") carries the document JSON form with
// the places of the documents' temporary copies and the writing library's uid, which tells a
// reader whether the documents are already its own. The two older generations are written for
// readers that know only them and are never read here.
struct VqPasteboardEnvelopes
{
    QByteArray r1;
    QByteArray r2;
    QByteArray r3;
};

// Reads the documents on their context's queue (the main thread for a selection).
VqPasteboardEnvelopes
vqPasteboardEnvelopes(const std::vector<std::shared_ptr<DocumentSchema>> &documents,
                      QKFolvaraLibrary &library);
