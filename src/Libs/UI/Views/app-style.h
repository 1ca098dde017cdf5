#pragma once

#include <QProxyStyle>

// The widget style of the program: the desktop's own (or the one given), with the few
// corrections it needs under a dark palette. Fusion, the default where the desktop names no
// style, draws the outline of check boxes and radio buttons from the window colour, so that
// on a dark window they vanish into their own dark fill; here that outline takes a shade
// that stands out from the fill. Every other element is the base style's. Main thread.
class AppStyle : public QProxyStyle
{
    Q_OBJECT
public:
    // Takes ownership of `base`; null: the platform's default style.
    explicit AppStyle(QStyle *base = nullptr);

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;

    // Installs a new AppStyle over the application's current style (the application owns it).
    static void install();
};
