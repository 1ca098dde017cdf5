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
