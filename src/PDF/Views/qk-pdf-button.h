#pragma once

#include "PDF/Views/qk-pdf-detail-view-controller.h"
#include "PDF/found-overlay.h"
#include "PDF/qk-found-element.h"

#include <QAbstractButton>
#include <QPointer>

// A transparent button over a found value on a PDF page. It carries the found element and
// hands pointer entry, exit and clicks, with the modifier keys of the event that caused them,
// to the detail pane; a right-click opens the PDF view's context menu. Hover is tracked
// whether or not the window is active. Main thread only.
class QKPDFButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit QKPDFButton(QWidget *parent = nullptr);

    QKPDFDetailViewController *delegate() const { return m_delegate; }
    void setDelegate(QKPDFDetailViewController *delegate) { m_delegate = delegate; }
    const QKFoundElementPtr &representedObject() const { return m_element; }
    void setRepresentedObject(QKFoundElementPtr element) { m_element = std::move(element); }

    const FoundOverlayLook &look() const { return m_look; }
    void setLook(const FoundOverlayLook &look);

    // Sends the click to the delegate, when there is one and an element.
    virtual void sendClickToDelegate(Qt::KeyboardModifiers modifiers);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QPointer<QKPDFDetailViewController> m_delegate;
    QKFoundElementPtr m_element;
    FoundOverlayLook m_look;
    Qt::KeyboardModifiers m_clickModifiers;
    bool m_entered = false;
};
