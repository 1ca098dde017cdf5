#pragma once

#include "Export/sf-print-view.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QVariant>
#include <optional>

// Text with what it is set in: the print kit's attributed string.
struct SFPrintText
{
    QString text;
    QFont font;
    Qt::Alignment alignment = Qt::AlignLeft;
    QColor color = Qt::black;

    // The height of the text wrapped into `width` points, never less than one empty line.
    double heightForWidth(double width) const;
    // Draws the text wrapped into `rect`.
    void draw(QPainter &painter, const QRectF &rect) const;

    // What the last measure found, for the drawing into the same width; not part of the value.
    struct Measured
    {
        double width = -1;
        std::optional<double> oneLineAdvance;
    };
    mutable Measured measured = {};
};
Q_DECLARE_METATYPE(SFPrintText)

// One text cell: draws its text wrapped into its bounds, one point higher (so the first
// line's ascent sits as the row's measured height expects).
class SFPrintCellView : public SFPrintView
{
public:
    static std::shared_ptr<SFPrintCellView>
    cellViewWithFrame(const QRectF &frame, const QString &string, const QFont &font,
                      Qt::Alignment alignment = Qt::AlignLeft);

    SFPrintText attributedString;

protected:
    void drawSelf(QPainter &painter) const override;
};
