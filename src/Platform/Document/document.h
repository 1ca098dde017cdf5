#pragma once

#include "Platform/Document/window-controller.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

class DocumentController;
class UndoManager;

// One open document of the document architecture, headless. A subclass reads its contents in
// read() and may finish reading in later steps of its own (the architecture only needs read()
// to return or throw); windows are made through the installed WindowControllerFactory, so no
// widget is needed below the interface layer.
//
// Documents are shared objects (std::shared_ptr, made by a DocumentController's factory);
// whoever needs one without keeping it alive holds a std::weak_ptr. Every member runs on the
// main thread.
//
// The edited mark follows the change count of updateChangeCount() and the undo manager given
// to the document: undo steps made since the last clean mark count as edits, so undoing them
// all makes the document clean again.
class Document : public std::enable_shared_from_this<Document>
{
public:
    enum class ChangeKind { done, undone, cleared };

    Document();
    virtual ~Document();
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    QUrl fileURL() const { return m_fileURL; }
    void setFileURL(const QUrl &url) { m_fileURL = url; }
    QString fileType() const { return m_fileType; }

    // Sets the file URL and type, then reads: throws what read() throws.
    void readFromURL(const QUrl &url, const QString &typeName);

    // The title of the document and its windows: an explicit name when one was set, else the
    // file name without its extension, else "Untitled".
    virtual QString displayName() const;
    virtual void setDisplayName(const QString &name) { m_displayName = name; }

    // The edited mark.
    bool isDocumentEdited() const;
    void updateChangeCount(ChangeKind kind);

    // Not owned; the document only reads its step count. Null for none.
    UndoManager *undoManager() const { return m_undoManager; }
    void setUndoManager(UndoManager *undoManager);

    // Saving. The base has no file form: fileData() throws, saveDocument() writes it to the
    // file URL through an atomic write and marks the document clean. Automatic saving is off
    // unless a subclass says otherwise; the layer never saves on its own.
    virtual void saveDocument();
    virtual QByteArray fileData(const QString &typeName) const;
    virtual bool autosavesInPlace() const { return false; }
    virtual bool autosavesDrafts() const { return false; }

    // Windows. makeWindowControllers() is called once by the controller after a successful
    // open with display; the base makes nothing (headless).
    virtual void makeWindowControllers() { }
    const std::vector<std::unique_ptr<WindowController>> &windowControllers() const
    {
        return m_windowControllers;
    }
    void addWindowController(std::unique_ptr<WindowController> controller);
    // Closes the controller's window and drops it.
    void removeWindowController(WindowController *controller);
    void showWindows();
    // A controller of the given kind from the installed factory, or null without one.
    std::unique_ptr<WindowController> makeWindowController(const QString &kind);

    // Closing. canClose() answers whether the document may close, once and before it returns
    // (the controller's close-all pass reads the answer right away): a clean document may; an
    // edited one is refused (there is no save question without an interface, and closing
    // would lose the edits). close() closes the windows, drops the controllers and leaves the
    // controller's list; a subclass that overrides it calls the base last.
    virtual void canClose(const std::function<void(bool shouldClose)> &answer);
    virtual void close();

    // The controller whose list holds this document, or null.
    DocumentController *documentController() const { return m_controller; }

protected:
    // Reads the contents at fileURL(); throws (a DocumentError, typically) when they cannot
    // be read. The base reads nothing.
    virtual void read(const QUrl &url, const QString &typeName) { }

private:
    friend class DocumentController;

    QUrl m_fileURL;
    QString m_fileType;
    QString m_displayName;
    int m_changeCount = 0;
    int m_cleanUndoCount = 0;
    UndoManager *m_undoManager = nullptr;
    std::vector<std::unique_ptr<WindowController>> m_windowControllers;
    DocumentController *m_controller = nullptr;
};

} // namespace platform
