#pragma once

#include <QColor>

// The program's fixed colours: the kinds of found values over a PDF and the credit and debit
// segments of the document kind. Each is one constant colour (opaque, calibrated RGB), the
// same object on every call. IBAN and VAT ID share a value but stay two colours, so that
// either can change alone.
enum class FolvaraColor { iban, vatId, tax, date, amount, ident, credit, debit };

const QColor &folvaraColor(FolvaraColor which);

inline const QColor &folvaraIbanColor()
{
    return folvaraColor(FolvaraColor::iban);
}
inline const QColor &folvaraVatIdColor()
{
    return folvaraColor(FolvaraColor::vatId);
}
inline const QColor &folvaraTaxColor()
{
    return folvaraColor(FolvaraColor::tax);
}
inline const QColor &folvaraDateColor()
{
    return folvaraColor(FolvaraColor::date);
}
inline const QColor &folvaraAmountColor()
{
    return folvaraColor(FolvaraColor::amount);
}
inline const QColor &folvaraIdentColor()
{
    return folvaraColor(FolvaraColor::ident);
}
inline const QColor &folvaraCreditColor()
{
    return folvaraColor(FolvaraColor::credit);
}
inline const QColor &folvaraDebitColor()
{
    return folvaraColor(FolvaraColor::debit);
}

// `color` with its alpha set to `opacity` (0 to 1).
QColor folvaraWithOpacity(const QColor &color, double opacity);

// The contrast of two opaque colours as the accessibility guidelines measure it: from 1 (the
// same luminance) to 21 (black on white).
double folvaraContrastRatio(const QColor &a, const QColor &b);
// `color` as text or a line on `background`: unchanged when it stands out by `minimum`,
// otherwise mixed toward black (light background) or white (dark background) in small steps
// until it does, so that it keeps its hue. 4.5 is the guidelines' figure for text, 3 for
// the outline of a control.
QColor folvaraReadableOn(const QColor &color, const QColor &background, double minimum = 4.5);
