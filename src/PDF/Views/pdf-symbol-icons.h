#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The symbols of the PDF controls, the page menu, the drop zone and the application settings
// window's tool bar, by their symbol names
// ("rotate.left", "lock.fill", ...): bundled SVG pictures drawn in one colour. Main thread.

// Whether a picture exists for the name.
bool pdfSymbolExists(const QString &name);

// The symbol drawn in `color` into a square of `size` device-independent pixels at the
// device pixel ratio; a null pixmap for an unknown name. Parts that the picture draws in a
// second colour (the arrows on a filled circle) take `contrast`.
QPixmap pdfSymbolPixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio,
                        const QColor &contrast = Qt::black);

// The symbol as a menu icon in the palette's text colour (and its disabled text colour).
QIcon pdfSymbolIcon(const QString &name);
