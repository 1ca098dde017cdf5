#pragma once

#include "Libs/PDF/smart-found.h"
#include "Libs/PDF/smart-pdf-document.h"
#include "Platform/PDF/pdf-graphics-context.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <memory>

namespace pdftest {

// tests/fixtures/pdf/<name> (made by make-fixtures.py there) as a document; fails the calling
// test when it cannot be read.
std::unique_ptr<SmartPDFDocument> openFixture(const QString &name);

// Found content made for a test: an item with a text and a box (x, y, w, h as found content
// has them), and a page of a size with items.
SmartFoundItem foundItem(const QString &text, const QRectF &box);
SmartFoundPage foundPage(const QSizeF &size, QList<SmartFoundItem> items);

// A word as poppler's text extraction finds it: box with a top-left origin, in points.
struct PopplerWord
{
    QString text;
    QRectF box;
};
// The words of PDF bytes as `pdftotext -bbox` reads them.
QList<PopplerWord> popplerWords(const QByteArray &pdf);
// Page 1 of PDF bytes as `pdftoppm` renders it, in grey, at `dpi`.
QImage popplerRender(const QByteArray &pdf, int dpi);

// Records what a page draws, in page space: each call's rectangle mapped by the transform in
// force, and the state stack.
class RecordingContext : public platform::PDFGraphicsContext
{
public:
    struct Fill
    {
        QRectF rect;
        QColor color;
    };
    struct Text
    {
        QString text;
        QRectF rect;
        double fontSize;
        QColor color;
        QTransform transform;
    };

    explicit RecordingContext(Purpose purpose = Purpose::display) : m_purpose(purpose) { }

    Purpose purpose() const override { return m_purpose; }
    void saveGState() override;
    void restoreGState() override;
    void concatCTM(const QTransform &transform) override;
    void drawPageContent(const platform::PDFPage &, platform::PDFDisplayBox) override
    {
        ++pageContentDrawn;
    }
    void fillRect(const QRectF &rect, const QColor &color) override;
    void strokeRect(const QRectF &rect, const QColor &, double) override
    {
        strokes.append(current.mapRect(rect));
    }
    void clipToRect(const QRectF &rect) override { clips.append(current.mapRect(rect)); }
    void drawText(const QString &text, const QRectF &rect, const platform::PDFFont &font,
                  const QColor &color) override;

    QList<Fill> fills;
    QList<Text> texts;
    QList<QRectF> strokes;
    QList<QRectF> clips;
    int pageContentDrawn = 0;
    int saves = 0;
    int restores = 0;
    QTransform current;

private:
    Purpose m_purpose;
    QList<QTransform> m_stack;
};

} // namespace pdftest
