#pragma once

#include "PDF/qk-found-element.h"
#include "Platform/Foundation/decimal.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <QVariantMap>
#include <optional>

class DocumentSchema;

// What the overlay buttons over a PDF page show, worked out from the feature script's
// found-content answer for that page, apart from any widget: per found entry its element,
// its box, its colour, whether it already is the document's value (emphasised) and its tool
// tip. Main thread (the tool tips are localised, the amounts formatted for the user).

struct FoundOverlay
{
    QKFoundElementPtr element;
    // The entry's box as the script gives it: found-content space (points from the top-left
    // corner of the page's media box, y down).
    QRectF box;
    QColor color;
    bool emphasised = false;
    QString toolTip;
};

// The document's tax amounts: its tax when it has one, then each tax detail's amount.
QList<platform::Decimal> vqTaxAmounts(const DocumentSchema &document);

// One entry of "found". None for an entry that is not a dictionary, whose "type" is not one
// of the five kinds (compared exactly), whose box lacks a number or whose value does not
// read as its kind asks. `optionHeld` tints plain amounts as taxes.
std::optional<FoundOverlay> foundOverlay(const QVariant &entry, const DocumentSchema &document,
                                         const QList<platform::Decimal> &taxAmounts,
                                         bool optionHeld);

// The overlays of a whole answer, in its order; none unless "success" is true and
// "info"/"found" is a list.
QList<FoundOverlay> foundOverlays(const std::optional<QVariantMap> &answer,
                                  const DocumentSchema &document, bool optionHeld);

// How a button paints: corner radius 3; emphasised ones with a 1-point border at 75 % and a
// fill at 25 %; plain ones without border, filled at 10 % while the pointer is inside the
// PDF view and fully transparent otherwise.
struct FoundOverlayLook
{
    QColor background;
    QColor border;
    double borderWidth = 0;
    double cornerRadius = 3;
};
FoundOverlayLook foundOverlayLook(const QColor &color, bool emphasised, bool pointerInsidePDFView);

// A button's frame around the value's rectangle in the view: 2 points wider on the left and
// the right, 1 point on the top and the bottom.
QRectF foundButtonFrame(const QRectF &valueRect);
