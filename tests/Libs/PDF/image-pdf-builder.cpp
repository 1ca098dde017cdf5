/*
 * Writes small PDFs as bytes, in layers: one function numbers the objects and adds the
 * cross-reference table, the next puts the catalogue, page tree and page in front, and the image
 * builders pass their streams to that one. Because three objects always come first there, a
 * caller's own begin at number 4, and resource texts must refer to them by that number.
 */
#include "image-pdf-builder.h"

#include "Libs/PDF/smart-pdf-document.h"

#include <gtest/gtest.h>

namespace pdftest {

QByteArray pdfOfObjects(const QList<QByteArray> &objects)
{
    QByteArray out("%PDF-1.7\n");
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, as the table needs the byte where "N
        // 0 obj" begins. The header is 9 bytes long, so object 1 is at 9.
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype start = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Entries must be exactly 20 bytes, since readers find them by position: offset 9 is written
    // as 0000000009, followed by ten more bytes including the space before the newline.
    for (const qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1)
        + " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(start) + "\n%%EOF\n";
    return out;
}

QByteArray onePagePDF(const QList<QByteArray> &objects, const QByteArray &resources,
                      const QByteArray &pageTreeEntries)
{
    // Null resources leave the entry out of the page, whereas an empty but non-null text writes an
    // empty dictionary.
    QList<QByteArray> all {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 " + pageTreeEntries + " >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100]"
            + (resources.isNull() ? QByteArray() : " /Resources << " + resources + " >>") + " >>"};
    all += objects;
    return pdfOfObjects(all);
}

QByteArray imagePDF(const QByteArray &dictionary, const QByteArray &data,
                    const QList<QByteArray> &objects)
{
    QList<QByteArray> all {streamObject("/Type /XObject /Subtype /Image " + dictionary, data)};
    all += objects;
    return onePagePDF(all, "/XObject << /Im0 4 0 R >>");
}

QByteArray greyImagesPDF(const QList<QSize> &sizes)
{
    QList<QByteArray> objects;
    QByteArray names;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const QSize size = sizes.at(i);
        objects.append(streamObject("/Type /XObject /Subtype /Image /Width "
                                        + QByteArray::number(size.width()) + " /Height "
                                        + QByteArray::number(size.height())
                                        + " /BitsPerComponent 8 /ColorSpace /DeviceGray",
                                    QByteArray(size.width() * size.height(), char(0x80))));
        // Image 0 is object 4, image 1 is object 5, in step with the order of the objects list.
        names += " /Im" + QByteArray::number(i) + " " + QByteArray::number(i + 4) + " 0 R";
    }
    return onePagePDF(objects, "/XObject <<" + names + " >>");
}

QByteArray streamObject(const QByteArray &entries, const QByteArray &data)
{
    return "<< " + entries + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data
        + "\nendstream";
}

QByteArray flate(const QByteArray &bytes)
{
    return qCompress(bytes).mid(4); // without Qt's length prefix: a zlib stream
}

std::shared_ptr<SmartPDFPage> firstPage(const QByteArray &pdf)
{
    const auto document = SmartPDFDocument::fromData(pdf);
    EXPECT_TRUE(document && document->pageCount() == 1);
    // EXPECT only records a failure and goes on, so the missing page has to be handled here too.
    if (!document || document->pageCount() < 1)
        return nullptr;
    return document->page(0);
}

} // namespace pdftest
