#pragma once

#include <QFont>
#include <QList>
#include <QRect>
#include <QString>

class QModelIndex;
class QStyleOptionViewItem;

// A text that a widget or an item delegate paints itself: the whole text (before any eliding),
// the room it is painted in and the font. A widget's room is in its own coordinates, a
// delegate's in those of the option's rectangle.
struct PaintedText
{
    QString text;
    QRect room;
    QFont font;
    bool wraps = false; // broken into lines within the room's width
};

// Widgets that paint their own text say what they paint where, from the same layout their
// paint uses, so that a look over a window can tell a text that its room cuts or elides.
class PaintedTextWidget
{
public:
    virtual ~PaintedTextWidget() = default;
    virtual QList<PaintedText> paintedTexts() const = 0;
};

// The same for an item delegate, per painted cell.
class PaintedTextDelegate
{
public:
    virtual ~PaintedTextDelegate() = default;
    virtual QList<PaintedText> paintedTexts(const QStyleOptionViewItem &option,
                                            const QModelIndex &index) const = 0;
};
