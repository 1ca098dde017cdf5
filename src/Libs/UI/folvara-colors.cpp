/*
 * Keeps the fixed colours in a table and adjusts colours for legibility. folvaraReadableOn()
 * chooses black or white by the luminance of the background, then mixes toward it until
 * folvaraContrastRatio() reports enough contrast.
 */
#include "Libs/UI/folvara-colors.h"

#include <array>
#include <cmath>

namespace {

struct ColorRow
{
    FolvaraColor which;
    double red;
    double green;
    double blue;
};

// Each enum value needs exactly one row: the number of rows sizes the array in folvaraColor(), and
// the enum value is the index. The order of rows is free.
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

namespace {

double linear(float channel)
{
    // Undoes the sRGB curve, since luminance adds up only in linear light: a channel of 0.5
    // becomes about 0.214.
    return channel <= 0.04045f ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF())
        + 0.0722 * linear(rgb.blueF());
}

} // namespace

double folvaraContrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    // The order of the arguments does not matter, and 0.05 keeps black from dividing by zero:
    // white on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor folvaraReadableOn(const QColor &color, const QColor &background, double minimum)
{
    // Toward the end of the scale that is farther from the background: black beats every
    // background lighter than this luminance, white every darker one.
    const QColor target = luminance(background) > 0.179 ? QColor(Qt::black) : QColor(Qt::white);
    const QColor from = color.toRgb();
    constexpr int steps = 20;
    QColor mixed = from;
    // Yellow on white starts at about 1.07; step 10 reaches 4.22 and step 11 reaches 5.04, so red
    // and green end at 0.45. If `minimum` is out of reach, step 20 returns plain black or white.
    for (int step = 1; step <= steps && folvaraContrastRatio(mixed, background) < minimum; ++step) {
        const float t = float(step) / steps;
        // Mixed from the original colour each time, so rounding does not build up over the steps.
        mixed = QColor::fromRgbF(from.redF() + (target.redF() - from.redF()) * t,
                                 from.greenF() + (target.greenF() - from.greenF()) * t,
                                 from.blueF() + (target.blueF() - from.blueF()) * t, from.alphaF());
    }
    return mixed;
}
