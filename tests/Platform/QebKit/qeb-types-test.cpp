/*
 * Follows a file type from a URL to a MIME type, on to a type identifier and from there to a file
 * name extension. The first test writes real files into a temporary folder, since content is
 * consulted when the name says nothing. The second feeds the identifier from one call into the
 * next, so the two mappings must fit together. The last test checks that translation falls back to
 * the key itself.
 */
#include "Platform/QebKit/qeb-localize.h"
#include "Platform/QebKit/qeb-types.h"
#include "Platform/platform-test-files.h"
#include "support/test-environment.h"

#include <QDir>
#include <gtest/gtest.h>

namespace Qeb = platform::Qeb;

namespace {

TEST(QebTypes, MimeForURLByExtensionThenContent)
{
    const QString folder = testenv::makeTempFolder(QStringLiteral("qeb-types"));
    struct Case
    {
        const char *name;
        // Binary samples that begin with a zero byte are built with an explicit length, as a plain
        // C string would end there.
        QByteArray bytes;
        std::optional<QString> mime;
    };
    // The name wins over the content: a.pdf holding "anything" is still a PDF, and the extension
    // counts in either case, as b.JPG shows. Without an extension the first bytes decide, as for
    // e. When neither is known, as for g.qqqzz, the answer is empty and not a generic type.
    const Case cases[] = {
        {"a.pdf", "anything", QStringLiteral("application/pdf")},
        {"b.JPG", "anything", QStringLiteral("image/jpeg")},
        {"c.emlx", "12\nFrom: a\n", QStringLiteral("message/rfc822")},
        {"d.eml", "From: a\n", QStringLiteral("message/rfc822")},
        {"e", "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n", QStringLiteral("application/pdf")},
        {"f.7z", "7z\xbc\xaf\x27\x1c", QStringLiteral("application/x-7z-compressed")},
        {"g.qqqzz", QByteArray("\x00\x01\x02\xff", 4), std::nullopt},
        {"h", QByteArray("\x00\x01\x02\xff", 4), std::nullopt},
    };
    for (const Case &c : cases) {
        const QUrl url = platformtest::writeFile(folder, QString::fromLatin1(c.name), c.bytes);
        EXPECT_EQ(Qeb::mimeForURL(url), c.mime) << c.name;
    }
    // A file that is not there is judged by its name alone.
    EXPECT_EQ(Qeb::mimeForURL(QUrl::fromLocalFile(folder + QStringLiteral("/gone.png"))),
              QStringLiteral("image/png"));
    // With no extension and no file to read, nothing is left to judge by.
    EXPECT_FALSE(Qeb::mimeForURL(QUrl::fromLocalFile(folder + QStringLiteral("/gone"))));
    // A folder exists on disk but has no MIME type here.
    EXPECT_FALSE(Qeb::mimeForURL(QUrl::fromLocalFile(folder)));
    // Only local files are judged; the .pdf at the end of a web address does not count.
    EXPECT_FALSE(Qeb::mimeForURL(QUrl(QStringLiteral("https://example.com/a.pdf"))));
}

TEST(QebTypes, MimeToIdentifierToExtension)
{
    struct Case
    {
        const char *mime;
        std::optional<QString> identifier;
        std::optional<QString> extension;
    };
    // Parameters such as the charset are ignored in the lookup. A type without an identifier of
    // its own gets "dyn.mime." plus the MIME type, which keeps enough to find 7z again; for a
    // made-up type the identifier exists but no extension does. Text that is not a MIME type gets
    // no identifier at all.
    const Case cases[] = {
        {"application/pdf", QStringLiteral("com.adobe.pdf"), QStringLiteral("pdf")},
        {"image/jpeg", QStringLiteral("public.jpeg"), QStringLiteral("jpeg")},
        {"image/png", QStringLiteral("public.png"), QStringLiteral("png")},
        {"text/html; charset=utf-8", QStringLiteral("public.html"), QStringLiteral("html")},
        {"message/rfc822", QStringLiteral("com.apple.mail.email"), QStringLiteral("eml")},
        {"application/json", QStringLiteral("public.json"), QStringLiteral("json")},
        {"application/octet-stream", QStringLiteral("public.data"), std::nullopt},
        {"application/x-7z-compressed", QStringLiteral("dyn.mime.application/x-7z-compressed"),
         QStringLiteral("7z")},
        {"application/x-made-up-type", QStringLiteral("dyn.mime.application/x-made-up-type"),
         std::nullopt},
        {"no mime", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto identifier = Qeb::utiForMIME(QString::fromLatin1(c.mime));
        EXPECT_EQ(identifier, c.identifier) << c.mime;
        // Cases without an identifier end here; dereferencing the empty optional would be
        // undefined.
        if (identifier) {
            EXPECT_EQ(Qeb::filenameExtensionForUTI(*identifier), c.extension) << c.mime;
        }
    }
    // Identifiers need not come from utiForMIME: the application's own can be asked for directly,
    // and one of them has no extension.
    EXPECT_FALSE(Qeb::filenameExtensionForUTI(QStringLiteral("com.parvello.folvara.import")));
    EXPECT_EQ(Qeb::filenameExtensionForUTI(QStringLiteral("de.vantrell.folvara.library")),
              QStringLiteral("folvara-space"));
}

TEST(QebLocalize, TranslatesKnownKeysAndAnswersOthersWithTheKey)
{
    // The tests run in the C locale, so the English table answers.
    EXPECT_EQ(platform::lc(QStringLiteral("g.general")), QStringLiteral("General"));
    EXPECT_EQ(platform::lc(QStringLiteral("no.such.key")), QStringLiteral("no.such.key"));
    EXPECT_EQ(platform::lc(QString()), QString());
}

} // namespace
