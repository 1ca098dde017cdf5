#pragma once

#include "Libs/PDF/smart-found.h"
#include "Platform/Vision/recognized-text.h"

#include <QList>
#include <QSizeF>

// The words of recognised lines as found-content items, in line order: one item per run of
// non-blank characters, boxed in points (pixels times `pointsPerPixel`, origin top left), with
// its line's confidence as `cf`. Every word but the last of a line loses half an average
// character of its width, so that neighbouring boxes do not run into the blank between them.
QList<SmartFoundItem> vqVisionOCRItems(const QList<platform::RecognizedText> &lines,
                                       const QSizeF &pointsPerPixel);
