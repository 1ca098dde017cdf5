/*
 * Hosts the view of one controller and paints a background styled by key. Styling values come in
 * through setValueForKey() or awakeFromLayout(), and both use the same static key table, whose
 * entries write the fields that paintEvent() and the getters read. setViewController() takes the
 * old controller out through detachController() before it puts the new one into the controller
 * tree and the layout. The destructor uses the same detaching step, but releases an owned
 * controller at once.
 */
#include "Libs/UI/Views/vq-view.h"

#include "Libs/UI/Views/ui-localize.h"
#include "Libs/UI/Views/vq-view-controller-base.h"
#include "Libs/UI/hex-color.h"
#include "Libs/UI/layout-key-table.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

// A friend of VqView, so that the table entries can reach its private fields and setters.
class VqViewKeys
{
public:
    static const LayoutKeyTable<VqView> &table()
    {
        static const LayoutKeyTable<VqView> keys {
            {{QStringLiteral("color"), QStringLiteral("bgcolor"), QStringLiteral("background"),
              QStringLiteral("bg"), QStringLiteral("backgroundColor")},
             [](VqView &view, const QVariant &value) { view.setBackgroundFromValue(value); }},
            {{QStringLiteral("opaque")},
             [](VqView &view, const QVariant &value) {
                 // Text does not count as a number even if it reads as one: true or 1 gives
                 // opaque, while the text "1" gives not opaque.
                 const bool isNumber
                     = value.canConvert<double>() && value.typeId() != QMetaType::QString;
                 const bool opaque = isNumber && value.toBool();
                 if (opaque != view.m_opaque) {
                     view.m_opaque = opaque;
                     Q_EMIT view.opaqueChanged(opaque);
                 }
             }},
            {{QStringLiteral("alpha")},
             [](VqView &view, const QVariant &value) {
                 if (value.typeId() == QMetaType::QString || !value.canConvert<double>())
                     return;
                 // Changes the opacity of painting at once, but a background already read from
                 // text is not read again with the new alpha.
                 view.m_alpha = value.toDouble();
                 view.update();
             }},
            {{QStringLiteral("border")},
             [](VqView &view, const QVariant &value) {
                 if (value.typeId() == QMetaType::QString)
                     view.setBorders(value.toString());
             }},
            {{QStringLiteral("corner"), QStringLiteral("cornerRadius")},
             [](VqView &view, const QVariant &value) {
                 if (value.typeId() != QMetaType::QString && value.canConvert<double>())
                     view.m_cornerRadius = float(value.toDouble());
             }},
        };
        return keys;
    }
};

VqView::VqView(QWidget *parent) : QWidget(parent) { }

VqView::~VqView()
{
    detachController(true);
}

void VqView::awakeFromLayout()
{
    VqViewKeys::table().applyProperties(*this, *this);
    vqLocalizeObject(this);
}

QKMenuDelegate *VqView::menuDelegate() const
{
    // The cast gives null both for a destroyed delegate and for an object that is no
    // QKMenuDelegate.
    return dynamic_cast<QKMenuDelegate *>(m_menuDelegateObject.data());
}

void VqView::setMenuDelegate(QObject *delegate)
{
    m_menuDelegateObject = delegate;
}

bool VqView::setValueForKey(const QString &key, const QVariant &value)
{
    return VqViewKeys::table().apply(*this, key, value);
}

void VqView::setBackgroundFromValue(const QVariant &value)
{
    // A QColor is taken with its own alpha, while text is read with the current m_alpha. A value
    // of another type leaves the background as it was.
    if (value.typeId() == QMetaType::QColor)
        m_backgroundColor = value.value<QColor>();
    else if (value.typeId() == QMetaType::QString)
        // Text that does not read as a colour clears the background.
        m_backgroundColor = vqColorFromHexString(value.toString(), m_alpha);
    update();
}

void VqView::setBorders(const QString &text)
{
    // Borders are only switched on, so calls add up: "top, left" followed by "bottom" leaves three
    // set. Unknown words are skipped.
    for (const QString &piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString word = piece.trimmed().toLower();
        if (word == QLatin1String("top"))
            m_borderTop = true;
        else if (word == QLatin1String("bottom"))
            m_borderBottom = true;
        else if (word == QLatin1String("left"))
            m_borderLeft = true;
        else if (word == QLatin1String("right"))
            m_borderRight = true;
    }
    update();
}

void VqView::paintEvent(QPaintEvent *)
{
    if (!m_backgroundColor)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_alpha);
    if (m_cornerRadius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
        painter.setClipPath(clip);
    }
    painter.fillRect(rect(), *m_backgroundColor);
}

void VqView::contextMenuEvent(QContextMenuEvent *event)
{
    // With a delegate the menu is asked for anew each time and replaces one given to setMenu(),
    // even when the answer is null.
    if (m_menuDelegateObject) {
        QKMenuDelegate *delegate = menuDelegate();
        m_menu = delegate ? delegate->menuForView(this, event) : nullptr;
    }
    if (!m_menu) {
        QWidget::contextMenuEvent(event);
        return;
    }
    m_menu->exec(event->globalPos());
    // Asked again, not kept from above: exec() runs its own event loop, in which the delegate may
    // have been destroyed.
    if (QKMenuDelegate *delegate = menuDelegate())
        delegate->didCloseMenu(m_menu);
}

void VqView::detachController(bool now)
{
    VqViewControllerBase *old = m_viewController;
    m_viewController = nullptr;
    if (!old)
        return;
    // isViewLoaded() comes first because view() would otherwise make a view just to remove it. A
    // view that has meanwhile moved into another parent is left there.
    if (old->isViewLoaded() && old->view()->parentWidget() == this) {
        // Hiding comes before the unlinking, so that the controller gets its hide event while it
        // still has its place in the tree.
        old->view()->hide();
        old->view()->setParent(nullptr);
    }
    old->removeFromParentController();
    if (old->parent() == this) {
        // Released as a whole, never by the plain delete of a QObject parent, so that its
        // own clean-up runs: at once when the view goes, else once the current event is over.
        old->setParent(nullptr);
        if (now)
            old->release();
        else
            old->deleteLater();
    }
}

void VqView::setViewController(VqViewControllerBase *controller)
{
    if (controller == m_viewController)
        return;
    // Deferred, since the call may come from an event that the old controller is still handling.
    detachController(false);
    m_viewController = controller;
    if (!controller)
        return;
    // Being the parent is also the mark of ownership that detachController() checks; a controller
    // with another parent is only unlinked there.
    if (!controller->parent())
        controller->setParent(this);
    if (VqViewControllerBase *enclosing = vqEnclosingController(this))
        enclosing->addChildController(controller);
    // On first use this loads the view, so the parent links are made above and loadView() can
    // already rely on them.
    QWidget *child = controller->view();
    // Made once and then used again for later controllers; a layout that is already there keeps
    // its own margins.
    if (!layout()) {
        auto *fill = new QVBoxLayout(this);
        fill->setContentsMargins(0, 0, 0, 0);
        fill->setSpacing(0);
    }
    child->setParent(this);
    child->setGeometry(rect());
    layout()->addWidget(child);
    // Qt leaves a child added to a visible parent hidden until it is shown. If this view is not
    // visible yet, the child appears together with it.
    if (isVisible())
        child->show();
}

VqViewControllerBase *vqEnclosingController(const QWidget *widget)
{
    // Starts at the widget itself and stops at the nearest controller; a null widget gives none.
    for (const QWidget *at = widget; at; at = at->parentWidget()) {
        if (VqViewControllerBase *controller = VqViewControllerBase::controllerOfView(at))
            return controller;
    }
    return nullptr;
}
