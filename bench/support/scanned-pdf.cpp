/*
 * Draws text into page bitmaps and adds each to a PDF document as a JPEG, so the words reach it as
 * pixels.
 */
#include "scanned-pdf.h"

#include "Libs/PDF/smart-pdf-document.h"
#include "Libs/PDF/smart-pdf-page.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <cstdio>

namespace bench {

QByteArray scannedPdf(int pages, const std::function<QString(int page, int line)> &lineText)
{
    SmartPDFDocument document;
    for (int page = 0; page < pages; ++page) {
        // 1240 pixels across 595 points (72 to the inch) come to about 150 dpi. The last baseline,
        // 120 + 39 * 40 = 1680, stays inside the 1754 rows.
        QImage bitmap(QSize(1240, 1754), QImage::Format_RGB32);
        bitmap.fill(Qt::white);
        QPainter painter(&bitmap);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(30);
        painter.setFont(font);
        for (int line = 0; line < 40; ++line)
            painter.drawText(QPoint(100, 120 + line * 40), lineText(page, line));
        // Painting has to end before the bitmap is encoded.
        painter.end();
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        bitmap.save(&buffer, "JPG", 75);
        document.insertPage(SmartPDFPage::fromEncodedImage(jpeg, QSizeF(595, 842)), page);
    }
    return document.dataRepresentation().value_or(QByteArray());
}

bool writeBenchFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write counts as a failure too.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace bench
