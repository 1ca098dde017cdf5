#pragma once

#include "Libs/PDF/smart-found.h"
#include "Libs/PDF/smart-pdf-page.h"
#include "Libs/PDF/smart-pdf-squeeze-mode.h"
#include "Platform/Image/image.h"
#include "Platform/PDF/pdf-annotation.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

// Where a page of a managed document comes from and how it is to be built: the page shown is
// always rebuilt from this record's source (the imported page or image), never from the result
// of an earlier rebuild, so compressing, recognising and turning can be repeated freely.
struct SmartPDFPageMeta
{
    // A new record: a new UUID text as id, fresh, everything else empty, false or 0.
    SmartPDFPageMeta();

    // When fresh and an original page is present, takes from it whether it carries text that
    // is not blank and its rotation; always clears fresh.
    void settle();

    bool operator==(const SmartPDFPageMeta &other) const { return id == other.id; }

    QString id;
    bool fresh = true;
    std::shared_ptr<SmartPDFPage> originalPage;
    bool originalPageHasText = false;
    qint64 originalPageRotation = 0;
    // The imported page's annotations, put back on every rebuilt page.
    std::optional<QList<platform::PDFAnnotation>> originalAnnotations;
    // Takes precedence over originalPage when present.
    std::optional<platform::Image> originalImage;
    std::optional<SmartFoundPage> foundPage;
    // With none an imported page is copied without compression.
    SmartPDFSqueezeMode::Ptr squeeze;
    // Quarter turns added to the rebuilt page's own rotation.
    qint64 rotation = 0;
    // Rotation of the recognised text relative to the page's source.
    qint64 textRotation = 0;
    // Kept for callers; the rebuild neither sets nor reads it.
    std::optional<platform::Image> thumbnailImage;
};
