/*
 * Makes the export's PDF files in three ways: redrawing documents onto one paper size, joining
 * finished PDFs, and writing a blank placeholder. For the first, writeDrawnPDF wraps every source
 * page in an ExportedPage, whose draw fits the content into the paper or, in the stamped form,
 * into stampedContentArea with a frame and corner texts. The first two write their bytes through
 * writeBytes, which only logs a failure and leaves it to its caller to tell the user.
 */
#include "Export/pdf-export.h"

#include "Export/export-user-interface.h"
#include "Library/library-errors.h"
#include "Libs/Extensions/alerts.h"
#include "Libs/Extensions/localization.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Files/atomic-write.h"
#include "Platform/Files/file-error.h"
#include "Platform/Foundation/bundle.h"
#include "Platform/PDF/pdf-document.h"
#include "Platform/PDF/pdf-font.h"
#include "Platform/PDF/pdf-graphics-context.h"
#include "Platform/PDF/pdf-page.h"

#include <QColor>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMetaObject>
#include <QPageSize>
#include <algorithm>

using platform::PDFDisplayBox;
using platform::PDFDocument;
using platform::PDFPage;

namespace {

// An inch has 72 points and 2.54 cm, which makes 28.346 points per centimetre, rounded here.
constexpr double pointsPerCentimetre = 28.35;
// Height in points of the text strips above and below the frame.
constexpr double bandHeight = 20;

// A page of a document drawn onto the export's paper: its content fitted into the target,
// and in the stamped form the frame and the corner texts around it.
class ExportedPage final : public PDFPage
{
public:
    // Paper and texts are held as copies, so drawing does not depend on the caller's objects.
    ExportedPage(const PDFPage &source, const QRectF &paper, bool numbers,
                 const DrawnPDFDocument &texts)
        : PDFPage(source.content()), m_paper(paper), m_numbers(numbers), m_texts(texts)
    {
        // The fitting in draw uses the plain width and height of the media box and takes no
        // account of a rotation.
        setRotation(0);
    }

    // The written page has the paper's size, while draw still measures the source by its media
    // box.
    std::optional<QRectF> writtenMediaBox() const override { return m_paper; }

    void draw(PDFDisplayBox box, platform::PDFGraphicsContext &context) override
    {
        const QRectF media = bounds(PDFDisplayBox::mediaBox);
        const QRectF target = m_numbers ? stampedContentArea(m_paper) : m_paper;
        if (media.width() > 0 && media.height() > 0) {
            // The 1.0 keeps small pages at their own size; larger ones shrink by the tighter side.
            // An A4 page stamped on A4 paper has 510.23 of 595.28 points in width and 756.84 of
            // 841.89 in height, so the scale is the smaller ratio, 0.857.
            const double scale
                = std::min({1.0, target.width() / media.width(), target.height() / media.height()});
            // Centres the scaled page and cancels the origin of its media box. With a box from x
            // 10, 100 wide, a target from 0, 200 wide, and scale 1, dx is 0 + 50 - 10 = 40, so the
            // left edge at 10 lands at 50.
            const double dx
                = target.x() + (target.width() - media.width() * scale) / 2 - media.x() * scale;
            const double dy
                = target.y() + (target.height() - media.height() * scale) / 2 - media.y() * scale;
            // The saved state confines the scale and the clip to the content; the frame and the
            // bands below are placed in paper coordinates.
            context.saveGState();
            context.concatCTM(QTransform(scale, 0, 0, scale, dx, dy));
            // Clipping follows the transform because `media` is in the source page's coordinates.
            // Without it, content outside the media box could show in the margins.
            context.clipToRect(media);
            context.drawPageContent(*this, box);
            context.restoreGState();
        }
        if (!m_numbers)
            return;
        context.strokeRect(target, QColor::fromRgbF(0.298f, 0.298f, 0.298f, 1), 1);
        // The y axis points up, so the top band starts at the frame's upper edge. The bottom band
        // starts 24 points below the frame and is 20 high, which leaves a gap of 4.
        const QRectF top(target.x(), target.y() + target.height(), target.width(), bandHeight);
        const QRectF bottom(target.x(), target.y() - 24, target.width(), bandHeight);
        drawBand(context, top, m_texts.topLeft, m_texts.topRight);
        drawBand(context, bottom, m_texts.bottomLeft, m_texts.bottomRight);
    }

private:
    // Writes both texts into one strip, each cut to a single line of at most the band's width.
    // Without the font the strip stays empty.
    static void drawBand(platform::PDFGraphicsContext &context, const QRectF &band,
                         const QString &left, const QString &right)
    {
        const auto font = platform::PDFFont::named(QStringLiteral("Helvetica"), 10);
        if (!font || (left.isEmpty() && right.isEmpty()))
            return;
        context.saveGState();
        const QString leftLine = fitted(left, *font, band.width());
        if (!leftLine.isEmpty())
            context.drawText(leftLine, band, *font, Qt::black);
        const QString rightLine = fitted(right, *font, band.width());
        if (!rightLine.isEmpty()) {
            // The right text is aligned by its measured width: in a band from x 50, 500 wide, a
            // text of 100 starts at 450.
            const double width = font->width(rightLine);
            context.drawText(
                rightLine, QRectF(band.x() + band.width() - width, band.y(), width, band.height()),
                *font, Qt::black);
        }
        context.restoreGState();
    }

    // The first line the band holds: the words that fit its width (a single longer word is
    // cut), as a text layout in a one-line band shows.
    static QString fitted(const QString &text, const platform::PDFFont &font, double width)
    {
        // simplified() reduces each run of white space to one space and trims the ends, so the
        // split below yields no empty words.
        const QString firstLine = text.section(QLatin1Char('\n'), 0, 0).simplified();
        if (font.width(firstLine) <= width)
            return firstLine;
        QString line;
        for (const QString &word : firstLine.split(QLatin1Char(' '))) {
            const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            // Stopping at the first word that does not fit keeps the text a true beginning of the
            // line; a shorter word further on is not pulled forward.
            if (font.width(candidate) > width)
                break;
            line = candidate;
        }
        // An empty line here means that even the first word is too wide, so it is filled character
        // by character.
        if (line.isEmpty()) {
            for (const QChar character : firstLine) {
                if (font.width(line + character) > width)
                    break;
                line.append(character);
            }
        }
        return line;
    }

    QRectF m_paper;
    bool m_numbers;
    DrawnPDFDocument m_texts;
};

bool writeBytes(const QByteArray &bytes, const QUrl &url)
{
    try {
        platform::writeFileAtomically(url.toLocalFile(), bytes,
                                      platform::AtomicWriteOptions {.createParentFolders = false});
        return true;
    } catch (const platform::FileError &error) {
        vqLog().warning(error.message());
        return false;
    }
}

bool writeDocument(const PDFDocument &document, const QUrl &url)
{
    // A document that yields no bytes gives false without reaching the disk.
    const std::optional<QByteArray> bytes = document.dataRepresentation();
    return bytes && writeBytes(*bytes, url);
}

QVariantMap exportDocumentInformation()
{
    return {{platform::PDFDocumentAttribute::title, QStringLiteral("Folvara")},
            {platform::PDFDocumentAttribute::creator, QStringLiteral("Folvara")}};
}

// The text is localized at once, but the alert is queued to the application object. It appears
// from that thread's event loop, so the export does not wait for it. Without an application no
// alert is shown.
void queueErrorAlert(const QString &key)
{
    const QString message = vqLocalized(key);
    if (auto *application = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            application, [message] { vqShowErrorAlert(message); }, Qt::QueuedConnection);
}

QRectF pointsOf(QPageSize::PageSizeId id)
{
    const QSizeF millimetres = QPageSize::definitionSize(id);
    return QRectF(0, 0, millimetres.width() * 72 / 25.4, millimetres.height() * 72 / 25.4);
}

} // namespace

QRectF exportPaperBox()
{
    if (const auto ui = exportUserInterface().get()) {
        // A reported size with a side of zero is treated like no printer and falls through to the
        // locale.
        if (const std::optional<QSizeF> size = ui->defaultPrinterPaperSize();
            size && size->width() > 0 && size->height() > 0)
            return QRectF(QPointF(0, 0), *size);
    }
    return QLocale().measurementSystem() == QLocale::ImperialUSSystem ? pointsOf(QPageSize::Letter)
                                                                      : pointsOf(QPageSize::A4);
}

QRectF stampedContentArea(const QRectF &paper)
{
    // The horizontal and the vertical margins both add up to 3 cm, or 85.05 points, so one value
    // serves both sides. The wider left margin moves the area to the right of the paper's middle.
    const double margins = 3 * pointsPerCentimetre; // left 2 + right 1, top 1.5 + bottom 1.5
    return QRectF(paper.x() + 2 * pointsPerCentimetre, paper.y() + 1.5 * pointsPerCentimetre,
                  paper.width() - margins, paper.height() - margins);
}

// Builds the whole output in memory and writes it at the end. Pages keep the order of `documents`,
// each insert going to the current end of the output.
bool writeDrawnPDF(const QList<DrawnPDFDocument> &documents, const QRectF &paper, bool duplex,
                   bool numbers, const QUrl &url)
{
    PDFDocument output;
    output.setDocumentAttributes(exportDocumentInformation());
    for (const DrawnPDFDocument &document : documents) {
        // A document without data, or whose data cannot be opened as a PDF, adds no pages and does
        // not make the export fail.
        if (!document.pdf)
            continue;
        const auto source = PDFDocument::fromData(*document.pdf);
        if (!source)
            continue;
        const int pages = source->pageCount();
        for (int i = 0; i < pages; ++i) {
            output.insertPage(
                std::make_shared<ExportedPage>(*source->page(i), paper, numbers, document),
                output.pageCount());
        }
        // With duplex, a document of 3 pages gets a blank fourth, so the next one starts on the
        // front of a sheet. The blank is a plain PDFPage and therefore carries no frame or texts.
        if (duplex && pages % 2 == 1)
            output.insertPage(std::make_shared<PDFPage>(platform::PDFPageContent::blank(paper)),
                              output.pageCount());
    }
    if (!writeDocument(output, url)) {
        vqLog().warning(QStringLiteral("Failed to create PDF context"));
        return false;
    }
    return true;
}

bool writeJoinedPDF(const QUrl &url, const QList<QByteArray> &items, bool duplex)
{
    // A failed join and a failed write both end in the warning and the alert below; for a failed
    // write, writeBytes has already logged the cause.
    if (const std::optional<QByteArray> joined = PDFDocument::joinedData(items, duplex)) {
        if (writeBytes(*joined, url))
            return true;
    }
    vqLog().warning(QStringLiteral("Failed to write combined PDF to ") + url.toString());
    queueErrorAlert(QStringLiteral("export.error.pdfWrite"));
    return false;
}

std::optional<QByteArray> placeholderPDFData()
{
    const auto path = platform::Bundle::mainBundle().pathForResource(u"Blank", u"pdf");
    // The empty fallback only lets the QFile be constructed; the test of `path` comes first, so
    // open() is not tried without a path.
    QFile file(path.value_or(QString()));
    if (!path || !file.open(QIODevice::ReadOnly)) {
        vqLog().warning(QStringLiteral("Blank.pdf template not found in bundle"));
        return std::nullopt;
    }
    return file.readAll();
}

bool exportPlaceholderPDF(const QUrl &url)
{
    // A missing template has been logged by placeholderPDFData and is not presented to the user,
    // unlike a failed write below.
    const std::optional<QByteArray> blank = placeholderPDFData();
    if (!blank)
        return false;
    try {
        // Here replaceExisting is off, unlike in writeBytes, so that a placeholder does not take
        // the place of a file already at the URL.
        platform::writeFileAtomically(
            url.toLocalFile(), *blank,
            platform::AtomicWriteOptions {.createParentFolders = false, .replaceExisting = false});
        return true;
    } catch (const platform::FileError &error) {
        vqLog().warning(QStringLiteral("Failed to copy placeholder PDF: ") + error.message());
        vqPresentError(std::make_exception_ptr(error));
        return false;
    }
}
