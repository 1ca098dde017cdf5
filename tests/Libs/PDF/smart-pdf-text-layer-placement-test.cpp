// The text layer of a rebuilt page must lie over the words as a reader shows the page, however
// the source page and the record turn it: the recognition image is of the page as shown, so
// the found boxes are in that frame, and the layer has to land there again.

#include "Libs/PDF/smart-image-optimize.h"
#include "Libs/PDF/smart-pdf-document-manager.h"
#include "pdf-test-tools.h"

#include <QPainter>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

constexpr double pageWidth = 400;
constexpr double pageHeight = 600;

// Words that read upright on the page as shown, top-left origin, in points; they fit the
// page either way round.
struct Word
{
    const char *text;
    QRectF box;
};
const Word words[] = {
    {"Alpha", QRectF(40, 60, 120, 24)},
    {"Bravo", QRectF(220, 300, 110, 30)},
    {"Zulu", QRectF(300, 360, 70, 20)},
};

// Where a box shown on the page turned clockwise by `degrees` lies on the unturned page
// (top-left origin), so that the words can be put on the page sideways or upside down.
QRectF unturnedBox(const QRectF &shown, int degrees)
{
    const QRectF &d = shown;
    switch (((degrees % 360) + 360) % 360) {
    case 90:
        return QRectF(d.y(), pageHeight - d.right(), d.height(), d.width());
    case 180:
        return QRectF(pageWidth - d.right(), pageHeight - d.bottom(), d.width(), d.height());
    case 270:
        return QRectF(pageWidth - d.bottom(), d.x(), d.height(), d.width());
    default:
        return d;
    }
}

// A one-page PDF whose words are black bars that read upright when it is shown turned by
// `shown`, with the given media box origin and /Rotate. With `text`, it also carries a word
// of invisible text of its own.
QByteArray barsPDF(const QPointF &origin, int rotate, int shown, bool text)
{
    QByteArray content = text ? "BT /F1 10 Tf 3 Tr " + QByteArray::number(origin.x() + 5) + ' '
            + QByteArray::number(origin.y() + 5) + " Td (own) Tj ET\n"
                              : QByteArray();
    for (const Word &word : words) {
        const QRectF b = unturnedBox(word.box, shown);
        content += QByteArray("0 g ") + QByteArray::number(origin.x() + b.x()) + ' '
            + QByteArray::number(origin.y() + pageHeight - b.bottom()) + ' '
            + QByteArray::number(b.width()) + ' ' + QByteArray::number(b.height()) + " re f\n";
    }
    const QByteArray mediaBox = QByteArray::number(origin.x()) + ' '
        + QByteArray::number(origin.y()) + ' ' + QByteArray::number(origin.x() + pageWidth) + ' '
        + QByteArray::number(origin.y() + pageHeight);
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [" + mediaBox + "] /Rotate "
            + QByteArray::number(rotate)
            + " /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content
            + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1)
        + " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// The same bars as a picture of `dpi` dots per inch; its pixels claim no resolution of their
// own (as a rendered or resampled bitmap), only its size in points says how large it is.
platform::Image barsImage(int dpi, int shown)
{
    const double scale = dpi / 72.0;
    QImage bitmap(int(pageWidth * scale), int(pageHeight * scale), QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    {
        QPainter painter(&bitmap);
        for (const Word &word : words) {
            const QRectF b = unturnedBox(word.box, shown);
            painter.fillRect(
                QRectF(b.x() * scale, b.y() * scale, b.width() * scale, b.height() * scale),
                Qt::black);
        }
    }
    return platform::Image {QSizeF(pageWidth, pageHeight), {bitmap}};
}

struct Case
{
    const char *name;
    bool fromImage;
    int sourceRotation; // the imported page's own /Rotate
    int rotation; // the record's turn
    QPointF origin = QPointF(0, 0);
    // Compressed into an image; the page's own text makes the image win over the copy.
    bool squeezed = false;
};

} // namespace

TEST(SmartPDFTextLayerPlacement, LayerLiesOverTheWordsAsShown)
{
    const Case cases[] = {
        {"page 0", false, 0, 0},
        {"page turned 90", false, 0, 90},
        {"page turned 180", false, 0, 180},
        {"page turned 270", false, 0, 270},
        {"page turned -90", false, 0, -90},
        {"source 90", false, 90, 0},
        {"source 180", false, 180, 0},
        {"source 270", false, 270, 0},
        {"source 90 turned 90", false, 90, 90},
        {"source 270 turned 180", false, 270, 180},
        {"moved media box", false, 0, 0, QPointF(50, -30)},
        {"moved media box, source 90", false, 90, 0, QPointF(50, -30)},
        {"moved media box, turned 270", false, 0, 270, QPointF(-20, 75)},
        {"compressed source 90 turned 90", false, 90, 90, QPointF(0, 0), true},
        {"compressed moved media box", false, 0, 90, QPointF(50, -30), true},
        {"image 0", true, 0, 0},
        {"image turned 90", true, 0, 90},
        {"image turned 180", true, 0, 180},
        {"image turned 270", true, 0, 270},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int shown = c.sourceRotation + c.rotation;
        SmartPDFDocumentManagerGeneric manager;
        if (c.fromImage)
            manager.insert(barsImage(150, shown), -1, SmartPDFPageMeta());
        else
            ASSERT_TRUE(manager.load(barsPDF(c.origin, c.sourceRotation, shown, c.squeezed)));
        ASSERT_EQ(manager.pagesMeta().size(), 1);
        SmartPDFPageMeta meta = manager.pagesMeta().first();
        meta.rotation = c.rotation;
        if (c.squeezed)
            meta.squeeze = SmartPDFSqueezeMode::builtInPresets().first();

        // The recognition image shows the page as a reader does: the bars are where the found
        // boxes will say.
        const std::optional<platform::Image> image = smartOCRImage(meta);
        ASSERT_TRUE(image && !image->representations.isEmpty());
        const QImage bitmap = image->representations.first();
        const QSizeF shownSize
            = shown % 180 == 0 ? QSizeF(pageWidth, pageHeight) : QSizeF(pageHeight, pageWidth);
        EXPECT_NEAR(image->size.width() / image->size.height(),
                    shownSize.width() / shownSize.height(), 0.01);
        const double toFound = image->size.width() / shownSize.width();
        const double toPixel = bitmap.width() / shownSize.width();
        QList<SmartFoundItem> items;
        for (const Word &word : words) {
            const QRectF &box = word.box;
            EXPECT_LT(qGray(bitmap.pixel((box.center() * toPixel).toPoint())), 64) << word.text;
            const QPointF beside(box.right() + 5, box.center().y());
            EXPECT_GT(qGray(bitmap.pixel((beside * toPixel).toPoint())), 192) << word.text;
            items.append(pdftest::foundItem(QString::fromLatin1(word.text),
                                            QRectF(box.x() * toFound, box.y() * toFound,
                                                   box.width() * toFound, box.height() * toFound)));
        }

        // The recognition pass's own steps, without the recogniser.
        ASSERT_EQ(meta.originalPageHasText, c.squeezed);
        meta.foundPage = pdftest::foundPage(image->size, items);
        meta.textRotation = meta.originalPageRotation + meta.rotation;
        manager.updatePage(meta, true);
        const std::optional<QByteArray> pdf = manager.pdfData(false);
        ASSERT_TRUE(pdf);

        // Readers list words in their reading order, which the turn changes. A compressed page
        // is an image: the page's own text is gone.
        const QList<pdftest::PopplerWord> read = pdftest::popplerWords(*pdf);
        EXPECT_EQ(read.size(), std::size(words));
        for (const Word &word : words) {
            SCOPED_TRACE(word.text);
            const auto found = std::find_if(read.begin(), read.end(), [&](const auto &r) {
                return r.text == QString::fromLatin1(word.text);
            });
            ASSERT_NE(found, read.end());
            const QRectF &expected = word.box;
            EXPECT_NEAR(found->box.left(), expected.left(), 3);
            EXPECT_NEAR(found->box.right(), expected.right(), 3);
            EXPECT_NEAR(found->box.top(), expected.top(), 3);
            EXPECT_NEAR(found->box.bottom(), expected.bottom(), 3);
        }
    }
}
