#pragma once

#include <QString>
#include <QUrl>
#include <optional>

// The type operations of the in-house framework, over the uniform type registry. A namespace,
// not a class, so that the framework's other operations can join it from their own headers.
namespace platform::Qeb {

// The MIME type of a file: by its content type (extension first, then contents) when the file
// exists, by its extension otherwise. None when the type is unknown or generic data, for
// folders and for URLs that are not local files.
std::optional<QString> mimeForURL(const QUrl &url);

// The uniform type identifier of a MIME type; none for text that is no MIME type.
std::optional<QString> utiForMIME(const QString &mimeType);

// The preferred MIME type of a type identifier; none when the identifier is unknown or its
// type has no MIME type.
std::optional<QString> mimeForUTI(const QString &identifier);

// The preferred file-name extension of a type, without the dot; none when the identifier is
// unknown or its type has no extension.
std::optional<QString> filenameExtensionForUTI(const QString &identifier);

} // namespace platform::Qeb
