#pragma once

#include "Libs/PDF/smart-pdf-document.h"
#include "Libs/PDF/smart-pdf-page-meta.h"
#include "Libs/PDF/smart-pdf-page.h"
#include "Libs/PDF/smart-pdf-squeeze-mode.h"

#include <QByteArray>
#include <memory>
#include <optional>

// Building the page a document shows from its record: always from the record's source, so
// repeated compressing, recognising and turning never compound.

// Whether a compressed image page that adds `imageCount` bytes (its picture and text layer)
// replaces an imported page that adds `pageBytes` to its file (PDFPage::ownDataSize; none when
// it cannot be had). With kept text the image always wins; otherwise only when the page's data
// is not smaller.
bool smartUsesCompressedImage(bool keepText, std::optional<qint64> pageBytes, qint64 imageCount);

// The page built from the record, turned by its rotation and carrying its annotations; none
// without an image or imported page, or when no page can be made from the image.
std::shared_ptr<SmartPDFPage> smartPDFPage(const SmartPDFPageMeta &meta);

// The document written with every page rebuilt from a fresh record under the preset, or its
// plain save when that is no larger: the rebuilt file shares less between its pages and is
// written anew, so for some documents it grows even though no page alone does, and compressing
// must never make a document larger. The plain save as well when a page cannot be rebuilt, so
// that no page is lost. None when neither can be written.
std::optional<QByteArray> smartSqueezedPDFData(const SmartPDFDocument &document,
                                               const SmartPDFSqueezeMode::Ptr &preset);
