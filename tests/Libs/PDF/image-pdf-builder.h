#pragma once

#include "Libs/PDF/smart-pdf-page.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <memory>

namespace pdftest {

// A PDF of the objects, numbered from 1 in order, with a cross-reference table; object 1 is
// the catalogue.
QByteArray pdfOfObjects(const QList<QByteArray> &objects);
// One-page PDFs written object by object, for the embedded-image tests. Objects 1 to 3 are
// the catalogue, the page tree and the page; `objects` follow as 4, 5, ... The page's
// resources are `resources` (the text inside << >>), by default none.
QByteArray onePagePDF(const QList<QByteArray> &objects, const QByteArray &resources,
                      const QByteArray &pageTreeEntries = {});
// A PDF whose page resources name the image XObject `dictionary` (entries without << >>,
// /Type and /Subtype are added) with `data` as object 4 under /Im0; `objects` follow as 5, ...
QByteArray imagePDF(const QByteArray &dictionary, const QByteArray &data,
                    const QList<QByteArray> &objects = {});
// A PDF whose page resources name one grey image XObject of each pixel size, /Im0, /Im1, ...
// in the order given.
QByteArray greyImagesPDF(const QList<QSize> &sizes);
// A stream object's text.
QByteArray streamObject(const QByteArray &entries, const QByteArray &data);
// Bytes compressed for /FlateDecode.
QByteArray flate(const QByteArray &bytes);

// The first page of PDF bytes; fails the calling test when there is none.
std::shared_ptr<SmartPDFPage> firstPage(const QByteArray &pdf);

} // namespace pdftest
