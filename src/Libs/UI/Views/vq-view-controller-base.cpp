/*
 * Ties a view made on demand, a weakly held library and one represented value to the life of a
 * controller. The view carries a property that points back to its controller, and a walk up the
 * parent widgets finds controllers by it. Clean-up runs in prepareForDestruction(), reached from
 * release() or from the deferred-delete event; the destructor then unlinks the controller from its
 * parent and deletes the view.
 */
#include "Libs/UI/Views/vq-view-controller-base.h"

#include "Libs/Extensions/value-equality.h"
#include "Libs/LoggingCommon/logger.h"

#include <QEvent>

namespace {
// Numbers the instances as they finish initialisation; main thread only.
qint64 instanceCounter = 0;
} // namespace

VqViewControllerBase::VqViewControllerBase(std::shared_ptr<QKFolvaraLibrary> library,
                                           QObject *parent)
    : QObject(parent), m_library(library)
{ }

VqViewControllerBase::~VqViewControllerBase()
{
    if (!m_prepared) {
        // Deleted directly: only this class's part is left, so only its own steps can run.
        vqLog().debug(QStringLiteral("#vqvc %1 #deinit").arg(m_description));
        m_representedObject = QVariant();
    }
    m_library.reset();
    removeFromParentController();
    // The filter goes first, so that events sent while the view is being deleted do not reach a
    // controller whose subclass part is gone. m_view is null if the widget was already deleted
    // elsewhere.
    if (m_view) {
        m_view->removeEventFilter(this);
        delete m_view.data();
    }
}

void VqViewControllerBase::didFinishInit()
{
    if (m_didFinishInit)
        return;
    m_didFinishInit = true;
    // metaObject() is virtual: called from a constructor, it gives the class whose constructor is
    // running, so a base class that called first would fix its own name here.
    m_description = QStringLiteral("%1.%2")
                        .arg(QString::fromLatin1(metaObject()->className()))
                        .arg(instanceCounter++);
}

std::shared_ptr<QKFolvaraLibrary> VqViewControllerBase::library() const
{
    if (auto own = m_library.lock())
        return own;
    // m_referenceObject turns null with its QObject and so guards the raw pointer beside it.
    if (m_referenceObject && m_referenceController) {
        if (auto referenced = m_referenceController->library())
            return referenced;
    }
    return vqCurrentLibrary();
}

void VqViewControllerBase::setReferenceController(QObject *controller)
{
    m_referenceObject = controller;
    m_referenceController = dynamic_cast<QKLibraryAware *>(controller);
}

void VqViewControllerBase::setRepresentedObject(const QVariant &value)
{
    const QVariant before = m_representedObject;
    const QVariant current = representedObject();
    // The hook runs before the new value is stored, so representedObject() still gives the old
    // one. Replacing a valid value by an invalid one removes observers, adds none and still emits
    // the signal.
    if (!vqIsEqualAny(current, value) && current.isValid())
        removeRepresentedObjectObservers();
    m_representedObject = value;
    const QVariant after = representedObject();
    if (vqIsEqualAny(before, after))
        return;
    if (after.isValid())
        addRepresentedObjectObservers();
    Q_EMIT representedObjectChanged();
}

namespace {
constexpr const char *controllerProperty = "folvaraController";
}

QWidget *VqViewControllerBase::view()
{
    if (!m_view) {
        m_view = loadView();
        m_view->setProperty(controllerProperty, QVariant::fromValue<QObject *>(this));
    }
    return m_view.data();
}

VqViewControllerBase *VqViewControllerBase::controllerOfView(const QWidget *widget)
{
    return qobject_cast<VqViewControllerBase *>(
        widget->property(controllerProperty).value<QObject *>());
}

QList<VqViewControllerBase *> VqViewControllerBase::childControllers() const
{
    QList<VqViewControllerBase *> children;
    for (const auto &child : m_children) {
        if (child)
            children.append(child.data());
    }
    return children;
}

void VqViewControllerBase::addChildController(VqViewControllerBase *child)
{
    if (!child || child == this)
        return;
    // Leaving the old parent first also keeps m_children free of duplicates: adding the same child
    // twice only moves it to the end.
    child->removeFromParentController();
    child->m_parentController = this;
    m_children.append(child);
}

void VqViewControllerBase::removeFromParentController()
{
    if (m_parentController)
        m_parentController->m_children.removeAll(QPointer<VqViewControllerBase>(this));
    m_parentController = nullptr;
}

QWidget *VqViewControllerBase::loadView()
{
    return new QWidget;
}

void VqViewControllerBase::prepareForDestruction()
{
    if (m_prepared)
        return;
    m_prepared = true;
    vqLog().debug(QStringLiteral("#vqvc %1 #deinit").arg(m_description));
    setRepresentedObject(QVariant());
}

void VqViewControllerBase::release()
{
    prepareForDestruction();
    delete this;
}

bool VqViewControllerBase::event(QEvent *event)
{
    // QObject::event() deletes the object on this event, so the preparation must come first.
    if (event->type() == QEvent::DeferredDelete)
        prepareForDestruction();
    return QObject::event(event);
}
