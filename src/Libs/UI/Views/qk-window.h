#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QVariant>
#include <memory>

class QKFolvaraLibrary;
class QKWindowController;

// The application's window: a represented value, its controller and its library. Closing it
// first ends the field editing in it, so that a pending edit is committed. Main thread only.
class QKWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit QKWindow(QWidget *parent = nullptr);

    const QVariant &representedObject() const { return m_representedObject; }
    void setRepresentedObject(const QVariant &value) { m_representedObject = value; }

    QObject *windowController() const { return m_controller; }
    // Any QObject; when it is library-aware its library is the window's.
    void setWindowController(QObject *controller);

    // The controller's library. When that is not the current library (another window is in
    // front, say) a warning is logged, but the answer stays this window's own library: work
    // done through a window must never reach another window's library. A library-aware
    // controller without library (closed) gives none; a window without such a controller
    // has the current library.
    std::shared_ptr<QKFolvaraLibrary> library() const;

    // After a layout has been loaded: localises the title, the tool bars and the content.
    void awakeFromLayout();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QVariant m_representedObject;
    QPointer<QObject> m_controller;
};
