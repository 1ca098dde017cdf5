#pragma once

#include "Platform/Foundation/progress.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <optional>

class SmartPDFDocumentManagerGeneric;

// Recognised first pages per document; of the later pages only the last one is recognised.
inline constexpr int ocrPageLimit = 3;
// Progress units per page of the document.
inline constexpr int ocrUnitsPerPage = 100;
// How long one page's recognition is waited for; past it the page keeps no recognised text.
inline constexpr std::chrono::seconds ocrPageTimeout {120};

// An image, or a PDF without usable text, as a PDF whose first pages and last page carry an
// invisible layer of recognised text. `uti` names the type of the bytes. Without a progress
// object the pass uses its own; its total is 100 units per page and it ends at 100 per
// recognised page. None for a type that is unknown or neither PDF nor image, for bytes that do
// not open as that type, and when the progress is cancelled. Blocks until done; call it off the
// main thread, which the page edits use.
std::optional<QByteArray> ocrDocumentData(const QByteArray &data, const QString &uti,
                                          platform::Progress *progress = nullptr);

// The pass over the pages of a loaded manager: recognises the images of the first pages and of
// the last one, keeps the text in their records and rebuilds those pages, flattened. False when
// cancelled.
bool ocrDocumentPages(SmartPDFDocumentManagerGeneric &manager, platform::Progress &progress);
