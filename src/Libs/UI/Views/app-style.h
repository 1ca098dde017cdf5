#pragma once

#include <QProxyStyle>

class QTextEdit;

// The widget style of the program: the desktop's own (or the one given), with the few
// corrections it needs under a dark palette. Fusion, the default where the desktop names no
// style, draws the outline of check boxes and radio buttons from the window colour, so that
// on a dark window they vanish into their own dark fill; here that outline takes a shade
// that stands out from the fill. A read-only line edit is filled with the window colour, so
// that a locked field does not look as if it took typing. Every other element is the base
// style's. Main thread.
class AppStyle : public QProxyStyle
{
    Q_OBJECT
public:
    // Takes ownership of `base`; null: the platform's default style.
    explicit AppStyle(QStyle *base = nullptr);

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;

    // Installs a new AppStyle over the application's current style (the application owns it),
    // and follows the desktop's light or dark look with the palette of every widget.
    static void install();

    // Gives the application the palette of the desktop's look now (the desktop's own palette
    // where it matches, else one of ours) and again at each change of the look, while `owner`
    // lives. Web views follow the same look on their own.
    static void followDesktopAppearance(QObject *owner);

    // Gives a multi-line field the look of a read-only line edit while it is read-only (the
    // window colour behind its text), now and at each change of that state. For fields that
    // take typing until their document is locked; a text view that is never edited keeps its
    // own look.
    static void showReadOnlyLikeLineEdits(QTextEdit *edit);
};
