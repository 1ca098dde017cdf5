/*
 * Keeps a document's file, edited state and windows in step. Saving asks fileData() for the bytes,
 * writes them and then takes a new clean mark. The edited state has two sources: a signed change
 * count, and the undo manager's step count compared with the one at the last clean mark. Window
 * controllers are owned here and point back at the document, so letting one go also clears that
 * pointer.
 */
#include "Platform/Document/document.h"

#include "Platform/Document/document-controller.h"
#include "Platform/Document/document-error.h"
#include "Platform/Files/atomic-write.h"
#include "Platform/Foundation/undo-manager.h"

#include <QFileInfo>
#include <algorithm>

namespace platform {

Document::Document() = default;

Document::~Document()
{
    // The controllers are destroyed with the members, after this body, and must not reach a
    // half-destroyed document through the pointer.
    for (const auto &controller : m_windowControllers)
        controller->m_document = nullptr;
}

void Document::readFromURL(const QUrl &url, const QString &typeName)
{
    // Set before read(), so a subclass can use fileURL() there; both stay set when read() throws.
    m_fileURL = url;
    m_fileType = typeName;
    read(url, typeName);
}

QString Document::displayName() const
{
    if (!m_displayName.isEmpty())
        return m_displayName;
    if (m_fileURL.isEmpty())
        return QStringLiteral("Untitled");
    // A folder URL may end in "/"; its name is the last non-empty component.
    QString path = m_fileURL.path();
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return QFileInfo(path).completeBaseName();
}

bool Document::isDocumentEdited() const
{
    // The count may go below zero: one undone change after a clean mark gives -1, which is edited
    // too.
    if (m_changeCount != 0)
        return true;
    // With 3 steps at the clean mark, a count of 2 or 4 is edited and 3 is clean.
    return m_undoManager && m_undoManager->undoCount() != m_cleanUndoCount;
}

void Document::updateChangeCount(ChangeKind kind)
{
    switch (kind) {
    case ChangeKind::done:
        ++m_changeCount;
        break;
    case ChangeKind::undone:
        --m_changeCount;
        break;
    case ChangeKind::cleared:
        m_changeCount = 0;
        m_cleanUndoCount = m_undoManager ? m_undoManager->undoCount() : 0;
        break;
    }
}

void Document::setUndoManager(UndoManager *undoManager)
{
    m_undoManager = undoManager;
    m_cleanUndoCount = undoManager ? undoManager->undoCount() : 0;
}

void Document::saveDocument()
{
    if (m_fileURL.isEmpty() || !m_fileURL.isLocalFile())
        throw DocumentError(DocumentError::layerDomain(), 2,
                            QStringLiteral("The document has no file to save to."));
    // If making or writing the bytes throws, the clean mark is not reached and the document stays
    // edited.
    writeFileAtomically(m_fileURL.toLocalFile(), fileData(m_fileType));
    updateChangeCount(ChangeKind::cleared);
}

QByteArray Document::fileData(const QString &typeName) const
{
    throw DocumentError(DocumentError::layerDomain(), 3,
                        QStringLiteral("The document has no file form of type %1.").arg(typeName));
}

void Document::addWindowController(std::unique_ptr<WindowController> controller)
{
    if (!controller)
        return;
    controller->m_document = this;
    m_windowControllers.push_back(std::move(controller));
}

void Document::removeWindowController(WindowController *controller)
{
    const auto found = std::find_if(m_windowControllers.begin(), m_windowControllers.end(),
                                    [controller](const auto &c) { return c.get() == controller; });
    if (found == m_windowControllers.end())
        return;
    // Out of the list first: a window that reports its closing back finds it gone.
    std::unique_ptr<WindowController> owned = std::move(*found);
    // The move left a null entry here; `owned` keeps the controller alive through closeWindow().
    m_windowControllers.erase(found);
    owned->closeWindow();
    owned->m_document = nullptr;
}

void Document::showWindows()
{
    for (const auto &controller : m_windowControllers)
        controller->showWindow();
}

void Document::canClose(const std::function<void(bool shouldClose)> &answer)
{
    answer(!isDocumentEdited());
}

void Document::close()
{
    // Whoever held the last reference may be the controller's list, which is left below.
    const std::shared_ptr<Document> keep = weak_from_this().lock();
    while (!m_windowControllers.empty())
        removeWindowController(m_windowControllers.back().get());
    if (m_controller)
        m_controller->removeDocument(this);
}

} // namespace platform
