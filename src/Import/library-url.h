#pragma once

#include <QUrl>

// Whether the URL is a library rather than something to import: a folder whose "info.json"
// reads as a library info file, or an item whose content type conforms to one of the two
// library types (the older one only where the type registry knows it). Any thread.
bool isLibraryURL(const QUrl &url);

// Opens the library at the URL as a document, on a later turn of the main loop, through the
// installed library opener; does nothing when the URL is no library or no opener is installed.
void vqOpenLibraryIfPresent(const QUrl &url);
