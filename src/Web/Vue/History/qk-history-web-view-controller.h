#pragma once

#include "Libs/UI/Views/vq-view-controller.h"

#include <memory>

class DocumentSchema;

// The change history of one document. A plain stand-in until the history page's web view
// arrives: it keeps the document it is given and shows nothing of it.
class QKHistoryWebViewController : public VqViewController
{
    Q_OBJECT
public:
    explicit QKHistoryWebViewController(std::shared_ptr<QKFolvaraLibrary> library = nullptr,
                                        QObject *parent = nullptr);

    std::shared_ptr<DocumentSchema> currentDocument() const { return m_currentDocument.lock(); }
    void setCurrentDocument(const std::shared_ptr<DocumentSchema> &doc) { m_currentDocument = doc; }
    // Sends the page the history of the current document.
    void emitCurrentHistory() { }

private:
    std::weak_ptr<DocumentSchema> m_currentDocument;
};
