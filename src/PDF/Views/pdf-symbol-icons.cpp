/*
 * Draws named symbols by recolouring the text of bundled SVG pictures before rendering it.
 * pdfSymbolPixmap finds the name in a fixed table, takes the picture's text from a cache, puts the
 * wanted colours in place of black and white and renders at device resolution; pdfSymbolIcon
 * builds its menu icons from such pixmaps. The cache is a plain static without a lock, so calls
 * must stay on one thread.
 */
#include "PDF/Views/pdf-symbol-icons.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QPalette>

namespace {

// Every symbol the PDF views draw, and its picture among the resources.
struct Symbol
{
    const char *name;
    const char *file;
};

// The address of an entry is its key in symbolText's cache, so entries must stay in this one
// static table and be passed by pointer or reference, not copied.
constexpr Symbol symbols[] = {
    // the controls HUD
    {"minus.magnifyingglass", "minus.magnifyingglass.svg"},
    {"1.magnifyingglass", "1.magnifyingglass.svg"},
    {"plus.magnifyingglass", "plus.magnifyingglass.svg"},
    {"arrow.up.left.and.arrow.down.right.circle", "arrow.up.left.and.arrow.down.right.circle.svg"},
    {"arrow.up.left.and.arrow.down.right.circle.fill",
     "arrow.up.left.and.arrow.down.right.circle.fill.svg"},
    {"rectangle", "rectangle.svg"},
    {"rectangle.grid.1x2", "rectangle.grid.1x2.svg"},
    {"rectangle.split.2x1", "rectangle.split.2x1.svg"},
    {"rectangle.grid.2x2", "rectangle.grid.2x2.svg"},
    {"doc.badge.ellipsis", "doc.badge.ellipsis.svg"},
    // the page menu
    {"arrow.up.document", "arrow.up.document.svg"},
    {"arrow.down.document", "arrow.down.document.svg"},
    {"rotate.left", "rotate.left.svg"},
    {"rotate.right", "rotate.right.svg"},
    {"trash", "trash.svg"},
    {"document.badge.plus", "document.badge.plus.svg"},
    {"document.badge.minus", "document.badge.minus.svg"},
    // the drop zone
    {"lock.fill", "lock.fill.svg"},
    {"DropIconTemplate", "DropIconTemplate.svg"},
    // the application settings window's tool bar
    {"gearshape", "gearshape.svg"},
    {"text.viewfinder", "text.viewfinder.svg"},
};

const Symbol *findSymbol(const QString &name)
{
    for (const Symbol &symbol : symbols) {
        if (name == QLatin1String(symbol.name))
            return &symbol;
    }
    return nullptr;
}

// The picture's text, read once; the pictures draw in black with white for second parts.
QByteArray symbolText(const Symbol &symbol)
{
    // A picture that cannot be opened is remembered as empty text and not tried again;
    // pdfSymbolPixmap then returns a null pixmap.
    static QHash<const Symbol *, QByteArray> cache;
    auto found = cache.find(&symbol);
    if (found == cache.end()) {
        QFile file(QStringLiteral(":/Symbols/") + QLatin1String(symbol.file));
        found
            = cache.insert(&symbol, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return *found;
}

} // namespace

bool pdfSymbolExists(const QString &name)
{
    return findSymbol(name) != nullptr;
}

QPixmap pdfSymbolPixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio,
                        const QColor &contrast)
{
    const Symbol *symbol = findSymbol(name);
    if (!symbol || size <= 0)
        return {};
    QByteArray text = symbolText(*symbol);
    // Through a mark, so that the first colour's text cannot be taken for the second.
    text.replace("#fff", "@second");
    // With white as color and black as contrast, "#000" becomes "#ffffff" here and the mark
    // "#000000" next. Without the mark, the "#fff" inside the new "#ffffff" would be replaced too.
    // HexRgb leaves out any alpha.
    text.replace("#000", color.name(QColor::HexRgb).toLatin1());
    text.replace("@second", contrast.name(QColor::HexRgb).toLatin1());
    QBuffer buffer(&text);
    QImageReader reader(&buffer, "svg");
    // A size of 16 at ratio 1.5 renders 24 pixels, and the ratio set on the pixmap below makes it
    // measure 16 again. The lower bound keeps a tiny ratio from rounding to an empty picture.
    const int pixels = qMax(1, qRound(size * devicePixelRatio));
    reader.setScaledSize(QSize(pixels, pixels));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon pdfSymbolIcon(const QString &name)
{
    if (!pdfSymbolExists(name))
        return {};
    // The colours are read once, here; an icon made before a palette change keeps the old ones.
    const QPalette palette = QApplication::palette();
    QIcon icon;
    for (int size : {16, 32}) {
        icon.addPixmap(pdfSymbolPixmap(name, size, palette.color(QPalette::Text), 1.0),
                       QIcon::Normal);
        icon.addPixmap(
            pdfSymbolPixmap(name, size, palette.color(QPalette::Disabled, QPalette::Text), 1.0),
            QIcon::Disabled);
    }
    return icon;
}
