#pragma once

#include "Libs/UI/Views/app-style.h"
#include "Libs/UI/folvara-colors.h"
#include "Libs/UI/system-colors.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QStyleFactory>
#include <QWidget>
#include <algorithm>

// For its life: the program's widget style over Fusion and the palette of the light or the
// dark look, as the program shows them; the application's palette and style come back after.
// Make the widgets under test inside it, so that they are polished in that look.
class LookScope
{
public:
    explicit LookScope(bool dark)
        : m_palette(QApplication::palette()), m_style(QApplication::style()->name())
    {
        QApplication::setStyle(new AppStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
        QApplication::setPalette(vqPaletteForAppearance(dark));
    }
    ~LookScope()
    {
        QApplication::setPalette(m_palette);
        QApplication::setStyle(QStyleFactory::create(m_style));
    }
    LookScope(const LookScope &) = delete;
    LookScope &operator=(const LookScope &) = delete;

private:
    QPalette m_palette;
    QString m_style;
};

// The colour most pixels of an image have: the background of a control or a line of text.
inline QColor dominantColor(const QImage &picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return QColor::fromRgb(best);
}

// The strongest contrast of any pixel against the image's background: what its text or
// symbol reaches where it is drawn at full strength.
inline double renderedContrast(const QImage &picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const QColor background = dominantColor(image);
    double best = 1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            best = std::max(best,
                            folvaraContrastRatio(QColor::fromRgb(image.pixel(x, y)), background));
    return best;
}

// A widget as its window shows it (with the effects of its parents), for the two above.
inline QImage renderedInWindow(const QWidget *widget)
{
    QWidget *top = widget->window();
    return top->grab(QRect(widget->mapTo(top, QPoint(0, 0)), widget->size())).toImage();
}
