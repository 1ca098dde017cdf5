#pragma once

#include "Export/sf-print-margins.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <memory>
#include <optional>

namespace platform {
class ValueTransformer;
}

// One column of a print-kit table: which value of a row it shows (`identifier`, the key in a
// row dictionary), how wide it is (0: flexible, it shares what the fixed columns leave), the
// space around its cell and how the cell's text or image is set. `x` is placed by the page's
// column layout. A value type; copy() is the column as a layout starts from it, at x 0.
class SFPrintColumn
{
public:
    // Left-aligned black text, images centred and scaled proportionally up or down.
    static SFPrintColumn columnWithIdentifier(const QString &identifier, double width,
                                              std::optional<SFPrintMargins> margins);
    static SFPrintColumn columnWithIdentifier(const QString &identifier, double width)
    {
        return columnWithIdentifier(identifier, width, std::nullopt);
    }
    static SFPrintColumn columnWithIdentifier(const QString &identifier)
    {
        return columnWithIdentifier(identifier, 0);
    }

    // Everything but `x`.
    SFPrintColumn copy() const;
    // "<object> x:<x> w:<width>".
    QString description() const;

    QString identifier;
    double width = 0;
    std::optional<SFPrintMargins> margins;
    std::optional<QFont> font; // none: the document's font
    QColor textColor = Qt::black;
    std::shared_ptr<const platform::ValueTransformer> valueTransformer;
    Qt::Alignment textAlignment = Qt::AlignLeft;
    Qt::Alignment imageAlignment = Qt::AlignCenter;
    // Images keep their aspect ratio, scaled up or down to the cell.
    Qt::AspectRatioMode imageScaling = Qt::KeepAspectRatio;
    double x = 0;
};
