#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace platform {

class Document;

// The headless side of a document's window: what the document layer asks of it. The widget
// layer derives the real controllers; the document owns them (Document::addWindowController)
// and they point back at it without owning it. Main thread only.
class WindowController
{
public:
    WindowController() = default;
    virtual ~WindowController();
    WindowController(const WindowController &) = delete;
    WindowController &operator=(const WindowController &) = delete;

    // The document that holds this controller; null before it is added and after removal.
    Document *document() const { return m_document; }

    // Brings the window to the front.
    virtual void showWindow() { }
    // Closes the window; the document removes the controller right after.
    virtual void closeWindow() { }

private:
    friend class Document;
    Document *m_document = nullptr;
};

// Makes a window controller of the named kind (a layout name, "library" say) for a document,
// or null when the installed interface has no such kind. The widget layer installs the real
// factory at start-up; tests install a recorder. Without one no window is made, so documents
// open headless.
using WindowControllerFactory
    = std::function<std::unique_ptr<WindowController>(Document &document, const QString &kind)>;

// Installs the factory (an empty one removes it). Main thread.
void setWindowControllerFactory(WindowControllerFactory factory);

} // namespace platform
