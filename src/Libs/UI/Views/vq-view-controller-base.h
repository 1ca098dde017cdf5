#pragma once

#include "Libs/UI/current-library.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <memory>

// The base of every controller: a QObject that owns its view (made on first use by
// loadView()), knows its library and brackets changes of the record it represents with
// observer hooks. Main thread only.
//
// Library lookup: the library given at construction while it is open, else the reference
// controller's, else the current library. Release a controller with release() or
// deleteLater(): then the hooks of the subclass still run while the object is whole, which a
// plain destructor (also the one a QObject parent calls) cannot do.
class VqViewControllerBase : public QObject, public QKLibraryAware
{
    Q_OBJECT
public:
    explicit VqViewControllerBase(std::shared_ptr<QKFolvaraLibrary> library = nullptr,
                                  QObject *parent = nullptr);
    ~VqViewControllerBase() override;

    // Names the instance once: its class name, "." and the process-wide instance number.
    // Subclass constructors call it when they are done (the first call wins).
    void didFinishInit();
    const QString &description() const { return m_description; }

    std::shared_ptr<QKFolvaraLibrary> library() const override;
    QKLibraryAware *referenceController() const
    {
        return m_referenceObject ? m_referenceController : nullptr;
    }
    // The link is dropped when that QObject is destroyed.
    void setReferenceController(QObject *controller);

    virtual QVariant representedObject() const { return m_representedObject; }
    // Removes the observers of the old value and adds those of the new one unless both are
    // equal (vqIsEqualAny: the same record, even as another object, is equal).
    virtual void setRepresentedObject(const QVariant &value);

    QWidget *view();
    bool isViewLoaded() const { return !m_view.isNull(); }

    // Runs the clean-up of a controller that goes away and deletes it.
    void release();

    // The controller tree that embedding builds (VqView::setViewController). Links are weak.
    VqViewControllerBase *parentController() const { return m_parentController.data(); }
    QList<VqViewControllerBase *> childControllers() const;
    void addChildController(VqViewControllerBase *child);
    void removeFromParentController();
    // The controller whose view `widget` is; none for other widgets.
    static VqViewControllerBase *controllerOfView(const QWidget *widget);

Q_SIGNALS:
    // After setRepresentedObject() stored a value that differs from the one before; what
    // bindings to this controller's represented object follow.
    void representedObjectChanged();

protected:
    virtual void addRepresentedObjectObservers() { }
    virtual void removeRepresentedObjectObservers() { }
    // Makes the view; a plain widget by default.
    virtual QWidget *loadView();
    // The steps before destruction, while the object is whole; subclasses extend and call
    // the base. Runs once.
    virtual void prepareForDestruction();
    bool event(QEvent *event) override;
    bool preparedForDestruction() const { return m_prepared; }

private:
    QPointer<QObject> m_referenceObject;
    QKLibraryAware *m_referenceController = nullptr;
    QString m_description = QStringLiteral("?");
    bool m_didFinishInit = false;
    bool m_prepared = false;
    std::weak_ptr<QKFolvaraLibrary> m_library;
    QVariant m_representedObject;
    QPointer<QWidget> m_view;
    QPointer<VqViewControllerBase> m_parentController;
    QList<QPointer<VqViewControllerBase>> m_children;
};
