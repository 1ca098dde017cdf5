#pragma once

#include "Libs/UI/Views/qk-menu-delegate.h"
#include "Libs/UI/Views/vq-view-controller-base.h"

#include <QColor>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <optional>

// The container into which hosts embed a view controller, and a view that layouts style by
// key: "color"/"bgcolor"/"background"/"bg"/"backgroundColor" (a colour or hexadecimal text),
// "opaque", "alpha", "border" ("top, left"), "corner"/"cornerRadius". Keys compare without
// regard to case; from a layout they arrive as dynamic properties (awakeFromLayout()).
// Main thread only.
class VqView : public QWidget
{
    Q_OBJECT
public:
    explicit VqView(QWidget *parent = nullptr);
    ~VqView() override;

    // After a layout has been loaded: applies the styling properties and localises the tree.
    void awakeFromLayout();

    QKMenuDelegate *menuDelegate() const;
    // Held weakly: `delegate` is a QObject that also derives from QKMenuDelegate.
    void setMenuDelegate(QObject *delegate);
    QMenu *menu() const { return m_menu; }
    void setMenu(QMenu *menu) { m_menu = menu; }

    VqViewControllerBase *viewController() const { return m_viewController; }
    // Embeds `controller`: its view fills this view, it becomes a child of the enclosing
    // controller (when there is one), and the previous controller is detached. The view keeps
    // a controller that has no QObject parent and releases it when it is replaced or the view
    // goes. Setting the controller already held does nothing.
    void setViewController(VqViewControllerBase *controller);

    // False for a key outside the styling table or a missing value (an undefined key).
    bool setValueForKey(const QString &key, const QVariant &value);

    std::optional<QColor> backgroundColor() const { return m_backgroundColor; }
    double cornerRadius() const { return m_cornerRadius; }
    double alpha() const { return m_alpha; }
    bool isViewOpaque() const { return m_opaque; }
    bool borderTop() const { return m_borderTop; }
    bool borderLeft() const { return m_borderLeft; }
    bool borderRight() const { return m_borderRight; }
    bool borderBottom() const { return m_borderBottom; }

Q_SIGNALS:
    void opaqueChanged(bool opaque);

protected:
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void detachController(bool now);
    void setBackgroundFromValue(const QVariant &value);
    void setBorders(const QString &text);
    friend class VqViewKeys;

    QPointer<QObject> m_menuDelegateObject;
    QPointer<QMenu> m_menu;
    QPointer<VqViewControllerBase> m_viewController;
    std::optional<QColor> m_backgroundColor;
    double m_cornerRadius = 0;
    double m_alpha = 1.0;
    bool m_opaque = false;
    bool m_borderTop = false;
    bool m_borderLeft = false;
    bool m_borderRight = false;
    bool m_borderBottom = false;
};

// The controller whose view holds `widget` (or is it), following the parent widgets; none
// when the widget lies in no controller's view.
VqViewControllerBase *vqEnclosingController(const QWidget *widget);
