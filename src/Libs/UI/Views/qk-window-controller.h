#pragma once

#include "Libs/UI/current-library.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <memory>

class QKWindow;

// The controller of a window: its represented value and its library, held weakly (none once
// the library has closed). Main thread only.
class QKWindowController : public QObject, public QKLibraryAware
{
    Q_OBJECT
public:
    explicit QKWindowController(QObject *parent = nullptr) : QObject(parent) { }

    std::shared_ptr<QKFolvaraLibrary> library() const override { return m_library.lock(); }
    void setLibrary(const std::shared_ptr<QKFolvaraLibrary> &library) { m_library = library; }

    const QVariant &representedObject() const { return m_representedObject; }
    void setRepresentedObject(const QVariant &value) { m_representedObject = value; }

    QKWindow *window() const { return m_window; }
    void setWindow(QKWindow *window);

private:
    std::weak_ptr<QKFolvaraLibrary> m_library;
    QVariant m_representedObject;
    QPointer<QKWindow> m_window;
};
