#include "Libs/UI/folvara-colors.h"

#include <array>

namespace {

struct ColorRow
{
    FolvaraColor which;
    double red;
    double green;
    double blue;
};

constexpr ColorRow colorRows[] = {
    {FolvaraColor::iban, 1.0, 0.0, 1.0},         {FolvaraColor::vatId, 1.0, 0.0, 1.0},
    {FolvaraColor::tax, 0.5, 0.0, 0.5},          {FolvaraColor::date, 0.0, 1.0, 0.0},
    {FolvaraColor::amount, 1.0, 0.5, 0.0},       {FolvaraColor::ident, 1.0, 1.0, 0.0},
    {FolvaraColor::credit, 0.4223, 0.8185, 0.0}, {FolvaraColor::debit, 0.7743, 0.0, 0.0529},
};

} // namespace

const QColor &folvaraColor(FolvaraColor which)
{
    static const auto colors = [] {
        std::array<QColor, std::size(colorRows)> made;
        for (const ColorRow &row : colorRows)
            made[size_t(row.which)]
                = QColor::fromRgbF(float(row.red), float(row.green), float(row.blue), 1.0f);
        return made;
    }();
    return colors[size_t(which)];
}

QColor folvaraWithOpacity(const QColor &color, double opacity)
{
    QColor result = color;
    result.setAlphaF(float(opacity));
    return result;
}
