/*
 * Holds the declared types as constant rows that UTTypeRegistry reads once, when it is
 * constructed. Parents are direct ones only; the registry follows them to the full set of
 * ancestors, so public.png needs to name just public.image. A parent may stand below its child, as
 * public.email-message does, but it must have a row of its own or the registry logs it and leaves
 * it out. MIME types and extensions have to be in lower case, because lookups are lowered before
 * they are compared.
 */
#include "Platform/Foundation/ut-type-table.h"

namespace platform {

namespace {

// Specific types come before the generic ones that share their tags: a ".eml" file is a mail
// message of the mail application, which is also a public e-mail message.
constexpr UTTypeDeclaration table[] = {
    // {identifier, parents, MIME types, extensions}
    {"public.item", "", "", ""},
    {"public.content", "", "", ""},
    {"public.data", "public.item", "application/octet-stream", ""},
    {"public.directory", "public.item", "", ""},
    {"public.folder", "public.directory", "inode/directory", ""},
    {"com.apple.package", "public.directory", "", ""},
    {"public.text", "public.data public.content", "", ""},
    {"public.plain-text", "public.text", "text/plain", "txt text"},
    {"public.html", "public.text", "text/html", "html htm"},
    {"public.xml", "public.text", "application/xml text/xml", "xml"},
    {"public.json", "public.text", "application/json", "json"},
    {"public.comma-separated-values-text", "public.text", "text/csv text/comma-separated-values",
     "csv"},
    {"public.image", "public.data public.content", "", ""},
    {"public.jpeg", "public.image", "image/jpeg image/jpg image/pjpeg", "jpeg jpg jpe"},
    {"public.png", "public.image", "image/png", "png"},
    {"public.tiff", "public.image", "image/tiff", "tiff tif"},
    {"public.heic", "public.image", "image/heic image/heif", "heic heif"},
    {"com.adobe.pdf", "public.data public.content", "application/pdf", "pdf"},
    {"public.zip-archive", "public.data", "application/zip", "zip"},
    {"org.openxmlformats.spreadsheetml.sheet", "public.data public.content",
     "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "xlsx"},
    {"com.apple.mail.email", "public.email-message", "message/rfc822", "eml"},
    {"com.apple.mail.emlx", "public.email-message", "message/rfc822", "emlx"},
    {"public.email-message", "public.data public.content", "message/rfc822", "eml"},
    {"public.url", "public.data", "", ""},
    {"public.file-url", "public.url", "", ""},

    // The application's own types.
    {"de.vantrell.folvara.library", "com.apple.package", "", "folvara-space"},
    {"de.vantrell.folvara.folder", "public.folder", "", ""},
    {"de.vantrell.folvara.import-package", "com.apple.package", "", "folvara-package"},
    {"de.vantrell.folvara.import-json", "public.json", "", "folvara-json"},
};

} // namespace

// The span refers to static storage, so pointers to its rows stay valid for the whole run. Rows
// keep the table's order, which the registry relies on when several types share a tag.
std::span<const UTTypeDeclaration> declaredUTTypes()
{
    return table;
}

} // namespace platform
