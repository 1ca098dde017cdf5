/*
 * Translates between files, MIME types and uniform type identifiers by looking them up in the
 * UTType registry. A failed lookup gives no value rather than a generic type.
 */
#include "Platform/QebKit/qeb-types.h"

#include "Platform/Foundation/ut-type.h"

#include <QFileInfo>

namespace platform::Qeb {

std::optional<QString> mimeForURL(const QUrl &url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    const QFileInfo info(url.toLocalFile());
    // Contents can be read only from a file that exists; for a planned file the suffix has to do,
    // which is the part after the last dot ("gz" for "a.tar.gz").
    std::optional<UTType> type
        = info.exists() ? contentTypeOfFile(url) : UTType::fromFilenameExtension(info.suffix());
    // Plain data is compared by equality, not by conformance, because specific types such as PDF
    // conform to data as well and would be lost.
    if (!type || type->conforms(UTType::directory()) || *type == UTType::data())
        return std::nullopt;
    return type->preferredMIMEType();
}

std::optional<QString> utiForMIME(const QString &mimeType)
{
    if (const auto type = UTType::fromMIMEType(mimeType))
        return type->identifier();
    return std::nullopt;
}

std::optional<QString> mimeForUTI(const QString &identifier)
{
    if (const auto type = UTType::fromIdentifier(identifier))
        return type->preferredMIMEType();
    return std::nullopt;
}

std::optional<QString> filenameExtensionForUTI(const QString &identifier)
{
    if (const auto type = UTType::fromIdentifier(identifier))
        return type->preferredFilenameExtension();
    return std::nullopt;
}

} // namespace platform::Qeb
