#pragma once

#include "Platform/Document/document.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

class UserDefaults;

// The document architecture's controller: the list of open documents, opening a document at
// a URL, closing all, and the recent-documents list kept in the user defaults under
// "RecentDocumentURLs" (newest first, at most maximumRecentDocumentCount() entries). It makes
// no untitled documents.
//
// The first controller made is the shared one until it is destroyed (a subclass made early at
// start-up takes the place, as the application's own controller). Main thread only.
class DocumentController
{
public:
    // Makes the document object for a URL and type, or throws when the type has no document.
    using DocumentFactory
        = std::function<std::shared_ptr<Document>(const QUrl &url, const QString &typeName)>;
    // The document (null on failure), whether it was open already, and the error (null on
    // success).
    using OpenCompletion = std::function<void(std::shared_ptr<Document> document,
                                              bool wasAlreadyOpen, std::exception_ptr error)>;

    explicit DocumentController(DocumentFactory factory, UserDefaults *defaults = nullptr);
    virtual ~DocumentController();
    DocumentController(const DocumentController &) = delete;
    DocumentController &operator=(const DocumentController &) = delete;

    // The shared controller, or null before one is made.
    static DocumentController *shared();

    const std::vector<std::shared_ptr<Document>> &documents() const { return m_documents; }
    // The open document whose file URL is `url`, or null.
    std::shared_ptr<Document> documentForURL(const QUrl &url) const;

    // Opens the document at `url`, or finds it open already, and always calls the completion
    // once, before returning: with the document or with the error that made the open fail.
    // A new document is read (Document::readFromURL), added to the list and the recent list,
    // and, with display, given its windows.
    virtual void openDocument(const QUrl &url, bool display, const OpenCompletion &completion);

    // Asks each open document whether it may close (Document::canClose) and closes those that
    // may; then calls `done` with whether every document closed.
    virtual void closeAllDocuments(const std::function<void(bool didCloseAll)> &done);

    void addDocument(const std::shared_ptr<Document> &document);
    void removeDocument(Document *document);

    // The type name of the contents at `url`: from the registered type of its extension, else
    // the folder or data type.
    virtual QString typeForContentsOfURL(const QUrl &url) const;

    // The recent documents, newest first; entries whose files are gone are left out.
    QList<QUrl> recentDocumentURLs() const;
    void noteNewRecentDocumentURL(const QUrl &url);
    void clearRecentDocuments();
    int maximumRecentDocumentCount() const { return 10; }

    UserDefaults &defaults() const;

private:
    DocumentFactory m_factory;
    UserDefaults *m_defaults; // null: the standard defaults
    std::vector<std::shared_ptr<Document>> m_documents;
};

} // namespace platform
