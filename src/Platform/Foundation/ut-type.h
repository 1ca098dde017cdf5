#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

namespace platform {

struct UTTypeRecord;

// A uniform type: an identifier with its MIME types, file-name extensions and the types it
// conforms to. A type conforms to itself and, transitively, to its declared parents. Values are
// cheap to copy and equal when their identifiers are equal.
//
// Types come from the declared table (ut-type-table.cpp) or are made on demand for MIME types
// and extensions the table does not know, with the MIME database beneath:
//   "dyn.mime.<MIME type>" for a MIME type (canonical name when the database knows it), and
//   "dyn.ext.<extension>" for an extension that no MIME type claims.
// Such dynamic types conform to public.data (image and text types also to public.image and
// public.text, known MIME types also to the types of their MIME parents), and their
// identifiers can be looked up again.
class UTType
{
public:
    // The declared type, or the dynamic type behind a dynamic identifier; none otherwise (a
    // type that this system does not know is absent, as on the original platform).
    static std::optional<UTType> fromIdentifier(const QString &identifier);
    // Case-insensitive; parameters ("; charset=...") are ignored. None for text that is not of
    // the form type/subtype.
    static std::optional<UTType> fromMIMEType(const QString &mimeType);
    // Without the dot, case-insensitive. None for an empty extension or one holding a "/".
    static std::optional<UTType> fromFilenameExtension(const QString &extension);
    // A type the application declares. Every such type is in the table; an identifier that is
    // not is logged and answered, as the platform does, with a type conforming to public.data.
    static UTType exportedAs(const QString &identifier);

    static UTType item();
    static UTType content();
    static UTType data();
    static UTType directory();
    static UTType folder();
    static UTType package();
    static UTType text();
    static UTType plainText();
    static UTType html();
    static UTType xml();
    static UTType json();
    static UTType commaSeparatedText();
    static UTType image();
    static UTType jpeg();
    static UTType png();
    static UTType tiff();
    static UTType heic();
    static UTType pdf();
    static UTType zip();
    static UTType emailMessage();
    static UTType url();
    static UTType fileURL();

    const QString &identifier() const;
    std::optional<QString> preferredMIMEType() const;
    std::optional<QString> preferredFilenameExtension() const;
    const QStringList &mimeTypes() const;
    const QStringList &filenameExtensions() const;
    // True for types of the table, false for dynamic ones.
    bool isDeclared() const;
    bool isDynamic() const { return !isDeclared(); }

    bool conforms(const UTType &other) const;
    // Every type this one conforms to, itself left out, sorted by identifier.
    QStringList supertypeIdentifiers() const;

    bool operator==(const UTType &other) const;

    explicit UTType(std::shared_ptr<const UTTypeRecord> record);

private:
    friend class UTTypeRegistry;
    std::shared_ptr<const UTTypeRecord> m_record;
};

// The content type of a local file as the file system reports it: a folder is public.folder,
// or the package type its extension declares; a file takes the type its extension declares,
// else the type the MIME database finds by name and content, else the dynamic type of its
// extension, else public.data. None when the URL is not a local file or the file does not
// exist.
std::optional<UTType> contentTypeOfFile(const QUrl &url);

} // namespace platform
