#pragma once

#include "PDF/qk-found-element.h"
#include "Platform/AppKit/command-router.h"

// An item of the PDF view's context and page menus. Its command goes through the command
// router from the view the menu was made for, and it carries the page that the menu was built
// for, so that a page command works on that page even when another menu or command has moved
// the view's current page since. A value item also carries the found value it was made for:
// the pointer leaves the value's button as soon as the menu opens.
class VqContextMenuItem : public platform::RoutedAction
{
    Q_OBJECT
public:
    VqContextMenuItem(const QString &title, const QString &command, QWidget *responder,
                      int pageIndex, QObject *parent = nullptr);

    int pageIndex() const { return m_pageIndex; }
    const QKFoundElementPtr &element() const { return m_element; }
    void setElement(QKFoundElementPtr element) { m_element = std::move(element); }

private:
    int m_pageIndex;
    QKFoundElementPtr m_element;
};
