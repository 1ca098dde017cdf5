#pragma once

#include <QLabel>
#include <QString>

class QVBoxLayout;

// The text roles of the loading overlays, from the application font: title, third-level
// title, body, caption; secondary text is the palette's placeholder colour.
enum class OverlayText { title, subtitle, body, caption };

QLabel *vqOverlayLabel(const QString &text, OverlayText role, bool secondary = false,
                       QWidget *parent = nullptr);
// A wrapped paragraph of at most `width` pixels, as wide as its text needs up to that.
QLabel *vqOverlayParagraph(const QString &text, OverlayText role, int width,
                           QWidget *parent = nullptr);

// The symbols of the overlays, drawn in `color`: a padlock, a cloud with a downward arrow, a
// cloud with an exclamation mark.
enum class OverlaySymbol { lock, cloudDownload, cloudFailed };
QLabel *vqOverlaySymbol(OverlaySymbol symbol, int size, const QColor &color,
                        QWidget *parent = nullptr);

// A centred column that fills its parent with `margin` on every edge.
QVBoxLayout *vqOverlayColumn(QWidget *parent, int spacing, int margin);
// The help site's link for an anchor ("faqload", "icloud").
QString vqOverlayHelpLink(const QString &anchor, const QString &text);
