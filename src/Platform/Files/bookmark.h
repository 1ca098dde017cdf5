#pragma once

#include <QByteArray>
#include <QUrl>

namespace platform {

// Linux has no security-scoped bookmarks, so a bookmark is a self-describing byte form that
// names the item by its absolute path: "folvara-bookmark:1:" followed by the UTF-8 path. It
// survives restarts but, unlike the platform form, not a move of the item. Granting and
// ending access to a bookmarked item are not needed here.

// The bookmark of an existing item. Throws FileError::bookmarkCreationFailed for a URL that is
// not a file URL or names nothing.
QByteArray bookmarkData(const QUrl &fileUrl);

// The file URL a bookmark names, whether or not the item still exists. Throws
// FileError::bookmarkResolutionFailed for bytes that are not a bookmark.
QUrl urlByResolvingBookmarkData(const QByteArray &bookmark);

} // namespace platform
