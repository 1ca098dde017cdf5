#include "Web/Webview/Views/drop-web-view.h"

#include "Database/Pasteboard/pasteboard-helper.h"
#include "Library/Views/qk-folvara-window.h"
#include "Library/qk-folvara-library.h"
#include "Libs/LoggingCommon/logger.h"

#include <QChildEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

namespace {

// The library of a library window, or none for any other window.
std::shared_ptr<QKFolvaraLibrary> libraryOfWindow(QWidget *widget)
{
    auto *window = qobject_cast<QKFolvaraWindow *>(widget->window());
    return window ? window->library() : nullptr;
}

bool isDragEvent(const QEvent *event)
{
    return event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove
        || event->type() == QEvent::Drop;
}

} // namespace

DropWebView::DropWebView(QWidget *parent) : QWebEngineView(parent)
{
    setAcceptDrops(true);
}

DropWebView::~DropWebView()
{
    vqLog().debug(QStringLiteral("#deinit DropWebView"));
}

bool DropWebView::event(QEvent *event)
{
    // The view's own handling would hand the drag to the engine.
    if (isDragEvent(event))
        return handleDragEvent(event);
    // The engine draws into a child widget, which would take the drags itself.
    if (event->type() == QEvent::ChildAdded) {
        if (QObject *child = static_cast<QChildEvent *>(event)->child(); child->isWidgetType())
            child->installEventFilter(this);
    }
    return QWebEngineView::event(event);
}

bool DropWebView::eventFilter(QObject *watched, QEvent *event)
{
    return isDragEvent(event) ? handleDragEvent(event)
                              : QWebEngineView::eventFilter(watched, event);
}

void DropWebView::dragEnterEvent(QDragEnterEvent *event)
{
    handleDragEvent(event);
}

void DropWebView::dragMoveEvent(QDragMoveEvent *event)
{
    handleDragEvent(event);
}

void DropWebView::dropEvent(QDropEvent *event)
{
    handleDragEvent(event);
}

bool DropWebView::handleDragEvent(QEvent *event)
{
    auto *drag = static_cast<QDropEvent *>(event);
    const std::shared_ptr<QKFolvaraLibrary> library = libraryOfWindow(this);
    // The library window's rules: what the pasteboard reader knows, read into its library.
    if (event->type() == QEvent::Drop) {
        if (library && PasteboardHelper::shared().read(drag->mimeData(), library)) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    if (!library || PasteboardHelper::containsSupportedType(drag->mimeData())) {
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
    } else {
        vqLog().info(QStringLiteral("Unsupported pasteboard types: ")
                     + drag->mimeData()->formats().join(QStringLiteral(", ")));
        drag->ignore();
    }
    return true;
}
