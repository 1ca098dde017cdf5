#pragma once

#include "Platform/Foundation/ut-type.h"

#include <QList>
#include <QUrl>
#include <optional>

// The content type of a file URL; the generic data type when it cannot be read (no local file,
// a missing file) or the file system knows no type for it.
platform::UTType vqContentType(const QUrl &url);

// Whether the file's content type (as vqContentType, so files without a type count as
// generic data) conforms to one of the present types of the list; false for an empty list.
bool vqConformsToAny(const QUrl &url, const QList<std::optional<platform::UTType>> &types);
