/*
 * A UTType is a light handle on a shared, constant record, so copies are cheap and can be passed
 * between threads. The factory functions and named constants get their types from the shared
 * UTTypeRegistry, while the accessors only read the record. Conformance is a single set lookup,
 * because the registry has already gathered all ancestors.
 */
#include "Platform/Foundation/ut-type.h"

#include "Platform/Foundation/ut-type-registry.h"

namespace platform {

// The record must not be null, as the accessors dereference it without a check.
UTType::UTType(std::shared_ptr<const UTTypeRecord> record) : m_record(std::move(record)) { }

std::optional<UTType> UTType::fromIdentifier(const QString &identifier)
{
    return UTTypeRegistry::shared().typeForIdentifier(identifier);
}

std::optional<UTType> UTType::fromMIMEType(const QString &mimeType)
{
    return UTTypeRegistry::shared().typeForMIMEType(mimeType);
}

std::optional<UTType> UTType::fromFilenameExtension(const QString &extension)
{
    return UTTypeRegistry::shared().typeForExtension(extension);
}

UTType UTType::exportedAs(const QString &identifier)
{
    return UTTypeRegistry::shared().exportedType(identifier);
}

// Each constant is looked up on first use and then kept in a function-local static, whose
// initialization is thread-safe. Nothing is resolved during program start-up, so the order in
// which static objects are built does not matter.
#define PLATFORM_UTTYPE_CONSTANT(name, identifier)                                                 \
    UTType UTType::name()                                                                          \
    {                                                                                              \
        static const UTType type = UTTypeRegistry::shared().declared(QStringLiteral(identifier));  \
        return type;                                                                               \
    }
// Each identifier here needs a row in the declared table, since declared() has no result for a
// missing one.
PLATFORM_UTTYPE_CONSTANT(item, "public.item")
PLATFORM_UTTYPE_CONSTANT(content, "public.content")
PLATFORM_UTTYPE_CONSTANT(data, "public.data")
PLATFORM_UTTYPE_CONSTANT(directory, "public.directory")
PLATFORM_UTTYPE_CONSTANT(folder, "public.folder")
PLATFORM_UTTYPE_CONSTANT(package, "com.apple.package")
PLATFORM_UTTYPE_CONSTANT(text, "public.text")
PLATFORM_UTTYPE_CONSTANT(plainText, "public.plain-text")
PLATFORM_UTTYPE_CONSTANT(html, "public.html")
PLATFORM_UTTYPE_CONSTANT(xml, "public.xml")
PLATFORM_UTTYPE_CONSTANT(json, "public.json")
PLATFORM_UTTYPE_CONSTANT(commaSeparatedText, "public.comma-separated-values-text")
PLATFORM_UTTYPE_CONSTANT(image, "public.image")
PLATFORM_UTTYPE_CONSTANT(jpeg, "public.jpeg")
PLATFORM_UTTYPE_CONSTANT(png, "public.png")
PLATFORM_UTTYPE_CONSTANT(tiff, "public.tiff")
PLATFORM_UTTYPE_CONSTANT(heic, "public.heic")
PLATFORM_UTTYPE_CONSTANT(pdf, "com.adobe.pdf")
PLATFORM_UTTYPE_CONSTANT(zip, "public.zip-archive")
PLATFORM_UTTYPE_CONSTANT(emailMessage, "public.email-message")
PLATFORM_UTTYPE_CONSTANT(url, "public.url")
PLATFORM_UTTYPE_CONSTANT(fileURL, "public.file-url")
#undef PLATFORM_UTTYPE_CONSTANT

const QString &UTType::identifier() const
{
    return m_record->identifier;
}

std::optional<QString> UTType::preferredMIMEType() const
{
    if (m_record->mimeTypes.isEmpty())
        return std::nullopt;
    return m_record->mimeTypes.first();
}

std::optional<QString> UTType::preferredFilenameExtension() const
{
    if (m_record->extensions.isEmpty())
        return std::nullopt;
    return m_record->extensions.first();
}

const QStringList &UTType::mimeTypes() const
{
    return m_record->mimeTypes;
}

const QStringList &UTType::filenameExtensions() const
{
    return m_record->extensions;
}

bool UTType::isDeclared() const
{
    return m_record->declared;
}

// A type's set includes its own identifier, so it conforms to itself. Direction matters:
// public.png conforms to public.image, but not the reverse.
bool UTType::conforms(const UTType &other) const
{
    return m_record->conformsTo.contains(other.m_record->identifier);
}

QStringList UTType::supertypeIdentifiers() const
{
    QStringList identifiers(m_record->conformsTo.begin(), m_record->conformsTo.end());
    identifiers.removeAll(m_record->identifier);
    // QSet has no fixed order, so sorting makes the result repeatable. For public.png it is
    // public.content, public.data, public.image, public.item.
    identifiers.sort();
    return identifiers;
}

// Compares identifiers rather than record pointers, so separately built records of one type are
// equal.
bool UTType::operator==(const UTType &other) const
{
    return m_record->identifier == other.m_record->identifier;
}

std::optional<UTType> contentTypeOfFile(const QUrl &url)
{
    // Types are determined from the local file system only; nothing is fetched for other URLs.
    if (!url.isLocalFile())
        return std::nullopt;
    return UTTypeRegistry::shared().typeOfFile(url.toLocalFile());
}

} // namespace platform
