/*
 * Keeps the list of open documents and the stored list of recent ones. openDocument() first looks
 * for an open document with the same path; otherwise it works out the type, has the factory make a
 * document, reads it, and only then lists it and shows its windows. Each listed document points
 * back to its controller, and that pointer is cleared when the document is removed or the
 * controller goes. Recent documents live in the user defaults as URL texts, newest first.
 */
#include "Platform/Document/document-controller.h"

#include "Platform/Document/document-error.h"
#include "Platform/Foundation/user-defaults.h"
#include "Platform/Foundation/ut-type.h"

#include <QFileInfo>
#include <algorithm>

namespace platform {

namespace {

const QString recentKey = QStringLiteral("RecentDocumentURLs");

DocumentController *sharedController = nullptr;

// URLs compare by their local file path without a closing "/", so a folder opened as
// "/a/Lib" and as "/a/Lib/" is one document.
QString comparablePath(const QUrl &url)
{
    QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
    // The length check keeps the root "/" from becoming an empty path.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace

DocumentController::DocumentController(DocumentFactory factory, UserDefaults *defaults)
    : m_factory(std::move(factory)), m_defaults(defaults)
{
    // The first controller made becomes the shared one, and later ones do not replace it. Once it
    // is destroyed, shared() gives null until another controller is made.
    if (!sharedController)
        sharedController = this;
}

DocumentController::~DocumentController()
{
    if (sharedController == this)
        sharedController = nullptr;
    // Others may still hold these documents, which would then point to a controller that is gone.
    for (const auto &document : m_documents)
        document->m_controller = nullptr;
}

DocumentController *DocumentController::shared()
{
    return sharedController;
}

UserDefaults &DocumentController::defaults() const
{
    return m_defaults ? *m_defaults : UserDefaults::standard();
}

std::shared_ptr<Document> DocumentController::documentForURL(const QUrl &url) const
{
    const QString wanted = comparablePath(url);
    for (const auto &document : m_documents) {
        if (comparablePath(document->fileURL()) == wanted)
            return document;
    }
    return nullptr;
}

void DocumentController::openDocument(const QUrl &url, bool display,
                                      const OpenCompletion &completion)
{
    // An open document is handed back as it is, without reading it again; the `true` tells the
    // caller that it was already open.
    if (auto open = documentForURL(url)) {
        if (display)
            open->showWindows();
        completion(open, true, nullptr);
        return;
    }
    std::shared_ptr<Document> document;
    try {
        if (!m_factory)
            throw DocumentError(DocumentError::layerDomain(), 4,
                                QStringLiteral("No document can be made here."));
        const QString type = typeForContentsOfURL(url);
        document = m_factory(url, type);
        if (!document)
            throw DocumentError(DocumentError::layerDomain(), 4,
                                QStringLiteral("No document can be made for %1.").arg(type));
        document->readFromURL(url, type);
    } catch (...) {
        // Whatever the type lookup, the factory or the reading throws reaches the caller through
        // the completion. The document has not been listed or noted as recent by then, so nothing
        // needs undoing.
        completion(nullptr, false, std::current_exception());
        return;
    }
    // Comes before the window controllers are made, so the document already knows its controller
    // at that point.
    addDocument(document);
    noteNewRecentDocumentURL(url);
    if (display) {
        document->makeWindowControllers();
        document->showWindows();
    }
    completion(document, false, nullptr);
}

void DocumentController::closeAllDocuments(const std::function<void(bool didCloseAll)> &done)
{
    // One refusal does not end the pass: the other documents are still asked and closed if they
    // agree. With no open documents the answer is true.
    bool all = true;
    // A copy: each close leaves the list.
    const std::vector<std::shared_ptr<Document>> open = m_documents;
    for (const auto &document : open) {
        // Shared, so that an answer given after canClose() returned writes to a live value;
        // the pass has counted the document as refusing by then.
        const auto mayClose = std::make_shared<bool>(false);
        document->canClose([mayClose](bool shouldClose) { *mayClose = shouldClose; });
        if (*mayClose)
            document->close();
        else
            all = false;
    }
    done(all);
}

void DocumentController::addDocument(const std::shared_ptr<Document> &document)
{
    if (!document
        || std::find(m_documents.begin(), m_documents.end(), document) != m_documents.end())
        return;
    document->m_controller = this;
    m_documents.push_back(document);
}

void DocumentController::removeDocument(Document *document)
{
    const auto found = std::find_if(m_documents.begin(), m_documents.end(),
                                    [document](const auto &d) { return d.get() == document; });
    if (found == m_documents.end())
        return;
    // Erasing may drop the list's last reference, so this one keeps the document alive until its
    // back pointer is cleared.
    const std::shared_ptr<Document> keep = *found;
    m_documents.erase(found);
    keep->m_controller = nullptr;
}

QString DocumentController::typeForContentsOfURL(const QUrl &url) const
{
    // Without its closing "/", "/a/Lib.x/" has the suffix "x"; with it, the file name and so the
    // suffix would be empty.
    const QFileInfo info(comparablePath(url));
    // The extension is tried before the folder check, so a folder with a known extension gets that
    // extension's type and not the plain folder type.
    if (const auto type = UTType::fromFilenameExtension(info.suffix());
        type && !info.suffix().isEmpty())
        return type->identifier();
    return info.isDir() ? UTType::folder().identifier() : UTType::data().identifier();
}

QList<QUrl> DocumentController::recentDocumentURLs() const
{
    QList<QUrl> urls;
    for (const QString &text : defaults().stringArray(recentKey).value_or(QStringList())) {
        const QUrl url(text);
        // Entries whose file is gone are only left out of the result. They stay stored, so they
        // show again if the file comes back.
        if (url.isLocalFile() && QFileInfo::exists(url.toLocalFile()))
            urls.append(url);
    }
    return urls;
}

void DocumentController::noteNewRecentDocumentURL(const QUrl &url)
{
    if (!url.isLocalFile())
        return;
    QStringList texts = defaults().stringArray(recentKey).value_or(QStringList());
    const QString wanted = comparablePath(url);
    // Removing the old entry first keeps each path in the list once. With A, B, C stored, opening
    // B gives B, A, C.
    texts.removeIf([&wanted](const QString &text) { return comparablePath(QUrl(text)) == wanted; });
    texts.prepend(url.toString());
    // The newest entry is at the front, so trimming from the end drops the oldest.
    while (texts.size() > maximumRecentDocumentCount())
        texts.removeLast();
    defaults().set(recentKey, texts);
}

void DocumentController::clearRecentDocuments()
{
    defaults().removeObject(recentKey);
}

} // namespace platform
