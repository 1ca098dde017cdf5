/*
 * Checks a type system that ties together identifiers, MIME types and filename extensions: lookup
 * by each of the three, conformance to parent types, and the type of a file on disk. Tables cover
 * the declared types. Other tests cover dynamic types, made on demand for a well-formed MIME type
 * or extension that no declared type claims; their identifiers begin with dyn.mime. or dyn.ext.
 * and lead back to an equal type. The last test fills a temporary folder and shows how
 * contentTypeOfFile weighs name, content and whether the path is a directory.
 */
#include "Platform/Foundation/ut-type-table.h"
#include "Platform/Foundation/ut-type.h"
#include "Platform/platform-test-files.h"
#include "support/test-environment.h"

#include <QDir>
#include <gtest/gtest.h>
#include <thread>

using platform::UTType;

namespace {

// Looks up a type that a test takes for granted. A missing one is recorded as a failure with its
// identifier, and data() takes its place so that the test can go on. ASSERT_TRUE is no choice
// here, as it needs a function that returns void.
UTType type(const char *identifier)
{
    const auto found = UTType::fromIdentifier(QString::fromLatin1(identifier));
    EXPECT_TRUE(found) << identifier;
    return found.value_or(UTType::data());
}

TEST(UTTypeTable, EveryDeclaredTypeIsKnownAndReachesARoot)
{
    // Walks the declaration table itself, so a type added there is checked without a change here.
    for (const auto &declaration : platform::declaredUTTypes()) {
        const UTType declared = type(declaration.identifier);
        EXPECT_TRUE(declared.isDeclared()) << declaration.identifier;
        // Conformance includes the type itself, so callers need no separate test for equality.
        EXPECT_TRUE(declared.conforms(declared)) << declaration.identifier;
        // A type that reaches neither root has a chain of parents that breaks off somewhere, for
        // example at a misspelt identifier.
        EXPECT_TRUE(declared.conforms(UTType::item()) || declared.conforms(UTType::content()))
            << declaration.identifier;
    }
}

TEST(UTType, ConformanceFollowsDeclaredParentsTransitively)
{
    struct Case
    {
        const char *type;
        const char *other;
        bool conforms;
    };
    // Conformance goes upwards only: a jpeg is an image, an image is no jpeg. It also does not
    // cross between siblings: a package and a folder are both directories, yet com.apple.package
    // is no public.folder, and a folder is no data.
    const Case cases[] = {
        {"public.jpeg", "public.image", true},
        {"public.jpeg", "public.data", true},
        {"public.jpeg", "public.item", true},
        {"public.jpeg", "public.content", true},
        {"public.image", "public.jpeg", false},
        {"public.png", "public.jpeg", false},
        {"public.plain-text", "public.text", true},
        {"public.html", "public.text", true},
        {"public.json", "public.text", true},
        {"public.xml", "public.data", true},
        {"public.comma-separated-values-text", "public.text", true},
        {"com.adobe.pdf", "public.data", true},
        {"com.adobe.pdf", "public.text", false},
        {"public.file-url", "public.url", true},
        {"public.folder", "public.directory", true},
        {"public.folder", "public.data", false},
        {"com.apple.package", "public.directory", true},
        {"com.apple.package", "public.folder", false},
        {"de.vantrell.folvara.library", "com.apple.package", true},
        {"de.vantrell.folvara.library", "public.directory", true},
        {"de.vantrell.folvara.import-package", "com.apple.package", true},
        {"de.vantrell.folvara.import-json", "public.json", true},
        {"de.vantrell.folvara.import-json", "public.text", true},
        {"de.vantrell.folvara.folder", "public.folder", true},
        {"de.vantrell.folvara.folder", "com.apple.package", false},
        {"org.openxmlformats.spreadsheetml.sheet", "public.data", true},
        {"public.zip-archive", "public.data", true},
        {"public.email-message", "com.apple.mail.email", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(type(c.type).conforms(type(c.other)), c.conforms) << c.type << " -> " << c.other;
}

TEST(UTType, MailTypesBehaveAlike)
{
    const UTType emlx = type("com.apple.mail.emlx");
    const UTType email = type("com.apple.mail.email");
    for (const UTType &mail : {emlx, email}) {
        EXPECT_TRUE(mail.conforms(UTType::emailMessage())) << mail.identifier().toStdString();
        EXPECT_TRUE(mail.conforms(UTType::data()));
        // Both types carry the same MIME type, so only the extension tells them apart. A lookup by
        // message/rfc822 has to settle on one, and DeclaredTagsRoundTrip expects
        // com.apple.mail.email.
        EXPECT_EQ(mail.preferredMIMEType(), QStringLiteral("message/rfc822"));
    }
    EXPECT_EQ(emlx.preferredFilenameExtension(), QStringLiteral("emlx"));
    EXPECT_EQ(email.preferredFilenameExtension(), QStringLiteral("eml"));
    EXPECT_EQ(UTType::fromFilenameExtension(QStringLiteral("emlx")), emlx);
    EXPECT_EQ(UTType::fromFilenameExtension(QStringLiteral("eml")), email);
}

TEST(UTType, DeclaredTagsRoundTrip)
{
    struct Case
    {
        const char *identifier;
        const char *mime;
        const char *extension;
    };
    // Each row names the preferred tags of a type, and each tag must lead back to that same type.
    // com.apple.mail.emlx cannot have a row, since its MIME type leads to com.apple.mail.email.
    const Case cases[] = {
        {"public.plain-text", "text/plain", "txt"},
        {"public.html", "text/html", "html"},
        {"public.xml", "application/xml", "xml"},
        {"public.json", "application/json", "json"},
        {"public.comma-separated-values-text", "text/csv", "csv"},
        {"public.jpeg", "image/jpeg", "jpeg"},
        {"public.png", "image/png", "png"},
        {"public.tiff", "image/tiff", "tiff"},
        {"public.heic", "image/heic", "heic"},
        {"com.adobe.pdf", "application/pdf", "pdf"},
        {"public.zip-archive", "application/zip", "zip"},
        {"org.openxmlformats.spreadsheetml.sheet",
         "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "xlsx"},
        {"com.apple.mail.email", "message/rfc822", "eml"},
    };
    for (const Case &c : cases) {
        const UTType declared = type(c.identifier);
        EXPECT_EQ(declared.preferredMIMEType(), QString::fromLatin1(c.mime)) << c.identifier;
        EXPECT_EQ(declared.preferredFilenameExtension(), QString::fromLatin1(c.extension));
        EXPECT_EQ(UTType::fromMIMEType(QString::fromLatin1(c.mime)), declared) << c.mime;
        EXPECT_EQ(UTType::fromFilenameExtension(QString::fromLatin1(c.extension)), declared)
            << c.extension;
    }
    // The application's own package types are found by extension, which is how contentTypeOfFile
    // can tell such a directory from a plain folder.
    EXPECT_EQ(UTType::fromFilenameExtension(QStringLiteral("folvara-space")),
              type("de.vantrell.folvara.library"));
    EXPECT_EQ(UTType::fromFilenameExtension(QStringLiteral("folvara-package")),
              type("de.vantrell.folvara.import-package"));
}

TEST(UTType, LookupsAreCaseBlindAndIgnoreParameters)
{
    // The parameter after the semicolon describes the text's encoding, not its type, and must not
    // lead to a separate dynamic type.
    EXPECT_EQ(UTType::fromMIMEType(QStringLiteral("Text/HTML; charset=utf-8")), UTType::html());
    // image/jpg and text/x-csv are further names for declared types; asked for their preferred
    // MIME type, these still answer image/jpeg and text/csv.
    EXPECT_EQ(UTType::fromMIMEType(QStringLiteral("image/jpg")), UTType::jpeg());
    EXPECT_EQ(UTType::fromMIMEType(QStringLiteral("text/x-csv")), UTType::commaSeparatedText());
    EXPECT_EQ(UTType::fromFilenameExtension(QStringLiteral("PDF")), UTType::pdf());
    // A leading dot is dropped, and jpg finds the type although jpeg is its preferred extension.
    EXPECT_EQ(UTType::fromFilenameExtension(QStringLiteral(".jpg")), UTType::jpeg());
    EXPECT_EQ(UTType::fromIdentifier(QStringLiteral("COM.ADOBE.PDF")), UTType::pdf());
}

TEST(UTType, MalformedInputHasNoType)
{
    // A MIME type needs one slash with text on both sides and no blanks. The refusal matters
    // because a well-formed but unknown one is given a dynamic type, so malformed text would
    // otherwise become a type as well.
    for (const char *text : {"", "pdf", "text/", "/plain", "text/plain/x", "text /plain"})
        EXPECT_FALSE(UTType::fromMIMEType(QString::fromLatin1(text))) << text;
    // Nothing is left of "." once the dot is dropped, and a slash belongs to a path, not to an
    // extension.
    for (const char *text : {"", ".", "a/b"})
        EXPECT_FALSE(UTType::fromFilenameExtension(QString::fromLatin1(text))) << text;
}

TEST(UTType, UndeclaredIdentifiersAreAbsent)
{
    // The dyn. prefix alone is not enough: pdf and application/pdf belong to a declared type, so
    // their dynamic spellings are refused and that type keeps a single identifier. message/rfc822
    // is a MIME type and no identifier.
    for (const char *identifier : {"com.parvello.folvara.library", "com.parvello.folvara.import",
                                   "message/rfc822", "dyn.ext.pdf", "dyn.mime.application/pdf", ""})
        EXPECT_FALSE(UTType::fromIdentifier(QString::fromLatin1(identifier))) << identifier;
}

TEST(UTType, MIMEDatabaseTypesAreDynamicAndFollowTheirParents)
{
    const auto sevenZip = UTType::fromMIMEType(QStringLiteral("application/x-7z-compressed"));
    // The optional is dereferenced from here on, so the test has to stop if it is empty.
    ASSERT_TRUE(sevenZip);
    EXPECT_TRUE(sevenZip->isDynamic());
    EXPECT_EQ(sevenZip->identifier(), QStringLiteral("dyn.mime.application/x-7z-compressed"));
    EXPECT_EQ(sevenZip->preferredFilenameExtension(), QStringLiteral("7z"));
    EXPECT_TRUE(sevenZip->conforms(UTType::data()));
    EXPECT_FALSE(sevenZip->conforms(UTType::text()));
    // A dynamic identifier can be kept as text and looked up later; it gives a type equal to the
    // first.
    EXPECT_EQ(UTType::fromIdentifier(sevenZip->identifier()), sevenZip);
    EXPECT_EQ(UTType::fromFilenameExtension(QStringLiteral("7z")), sevenZip);

    // text/markdown is a text/plain in the MIME database; image/webp an image by media type.
    const auto markdown = UTType::fromFilenameExtension(QStringLiteral("md"));
    ASSERT_TRUE(markdown);
    EXPECT_TRUE(markdown->conforms(UTType::plainText()));
    EXPECT_TRUE(markdown->conforms(UTType::text()));
    const auto webp = UTType::fromMIMEType(QStringLiteral("image/webp"));
    ASSERT_TRUE(webp);
    EXPECT_TRUE(webp->conforms(UTType::image()));
    const auto svg = UTType::fromMIMEType(QStringLiteral("image/svg+xml"));
    ASSERT_TRUE(svg);
    // The media type says image, yet the type must conform to XML: the part before the slash does
    // not settle the parents alone.
    EXPECT_TRUE(svg->conforms(UTType::xml()));
}

TEST(UTType, UnknownMIMETypesAndExtensionsAreGenericData)
{
    const auto madeUp = UTType::fromMIMEType(QStringLiteral("application/x-folvara-made-up"));
    ASSERT_TRUE(madeUp);
    EXPECT_EQ(madeUp->identifier(), QStringLiteral("dyn.mime.application/x-folvara-made-up"));
    EXPECT_EQ(madeUp->preferredMIMEType(), QStringLiteral("application/x-folvara-made-up"));
    // Nothing is known about this MIME type beyond its name, so there is no extension to offer. It
    // still counts as data, but not as content.
    EXPECT_FALSE(madeUp->preferredFilenameExtension());
    EXPECT_TRUE(madeUp->conforms(UTType::data()));
    EXPECT_FALSE(madeUp->conforms(UTType::content()));
    EXPECT_EQ(UTType::fromIdentifier(madeUp->identifier()), madeUp);

    const auto odd = UTType::fromFilenameExtension(QStringLiteral("QqqZz"));
    ASSERT_TRUE(odd);
    // The extension is lowered before the type is made, so QqqZz and qqqzz share one type instead
    // of two that compare unequal.
    EXPECT_EQ(odd->identifier(), QStringLiteral("dyn.ext.qqqzz"));
    EXPECT_EQ(odd->preferredFilenameExtension(), QStringLiteral("qqqzz"));
    EXPECT_FALSE(odd->preferredMIMEType());
    EXPECT_TRUE(odd->conforms(UTType::data()));
    EXPECT_EQ(UTType::fromIdentifier(QStringLiteral("dyn.ext.qqqzz")), odd);
}

TEST(UTType, DynamicTypesAreMadeOnceAcrossThreads)
{
    // Sized before the threads start and not resized afterwards, so each thread can write to its
    // own slot by reference without a lock.
    std::vector<std::optional<UTType>> seen(8);
    std::vector<std::thread> threads;
    for (auto &slot : seen)
        threads.emplace_back([&slot] {
            // No other test in this file uses this MIME type, so the threads compete to make it
            // and do not just find it ready.
            slot = UTType::fromMIMEType(QStringLiteral("application/x-folvara-threads"));
        });
    // The joins also make the slots' contents visible to this thread, so they must come before the
    // reads.
    for (auto &thread : threads)
        thread.join();
    for (const auto &type : seen) {
        ASSERT_TRUE(type);
        EXPECT_EQ(type->identifier(), seen.front()->identifier());
    }
}

TEST(UTType, ExportedAsAnswersDeclaredTypes)
{
    EXPECT_TRUE(UTType::exportedAs(QStringLiteral("de.vantrell.folvara.library")).isDeclared());
    // exportedAs answers a type and not an optional: an undeclared identifier, for which
    // fromIdentifier gives nothing, still yields one that conforms to data.
    const UTType undeclared = UTType::exportedAs(QStringLiteral("de.vantrell.folvara.nothing"));
    EXPECT_TRUE(undeclared.conforms(UTType::data()));
}

TEST(ContentTypeOfFile, FoldersPackagesAndFiles)
{
    const QString folder = testenv::makeTempFolder(QStringLiteral("content-type"));
    QDir(folder).mkpath(QStringLiteral("plain"));
    QDir(folder).mkpath(QStringLiteral("Books.folvara-space"));
    QDir(folder).mkpath(QStringLiteral("share.folvara-package"));
    // A directory with the extension of a file type, to set name and kind against each other.
    QDir(folder).mkpath(QStringLiteral("odd.pdf"));
    const auto at = [&](const QString &name) {
        return platform::contentTypeOfFile(QUrl::fromLocalFile(folder + QLatin1Char('/') + name));
    };
    EXPECT_EQ(at(QStringLiteral("plain")), UTType::folder());
    EXPECT_EQ(at(QStringLiteral("Books.folvara-space")), type("de.vantrell.folvara.library"));
    EXPECT_EQ(at(QStringLiteral("share.folvara-package")),
              type("de.vantrell.folvara.import-package"));
    // For a directory the extension counts only if it names a package type; pdf does not, so this
    // is a plain folder.
    EXPECT_EQ(at(QStringLiteral("odd.pdf")), UTType::folder());

    platformtest::writeFile(folder, QStringLiteral("scan.PDF"), "not really a pdf");
    // The content is plain words, but a declared extension decides, whatever its case.
    EXPECT_EQ(at(QStringLiteral("scan.PDF")), UTType::pdf());
    platformtest::writeFile(folder, QStringLiteral("no-extension"),
                            "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n");
    // Without an extension the content decides, here by the %PDF- at its start.
    EXPECT_EQ(at(QStringLiteral("no-extension")), UTType::pdf());
    platformtest::writeFile(folder, QStringLiteral("note.qqqzz"), "plain words in a file\n");
    // An unknown extension does not become a dynamic type at once: the content is asked first, and
    // it reads as plain text.
    ASSERT_TRUE(at(QStringLiteral("note.qqqzz")));
    EXPECT_TRUE(at(QStringLiteral("note.qqqzz"))->conforms(UTType::plainText()));
    platformtest::writeFile(folder, QStringLiteral("blob.qqqzy"),
                            QByteArray("\x00\x01\x02\xff\xfe", 5));
    // These bytes match no known content, so what is left is the dynamic type of the extension.
    EXPECT_EQ(at(QStringLiteral("blob.qqqzy"))->identifier(), QStringLiteral("dyn.ext.qqqzy"));
    platformtest::writeFile(folder, QStringLiteral("message.emlx"), "12\nFrom: a@b\n\nx\n");
    EXPECT_EQ(at(QStringLiteral("message.emlx")), type("com.apple.mail.emlx"));
    // A regular file that carries a package's extension is no package.
    platformtest::writeFile(folder, QStringLiteral("fake.folvara-space"), "x");
    ASSERT_TRUE(at(QStringLiteral("fake.folvara-space")));
    EXPECT_FALSE(at(QStringLiteral("fake.folvara-space"))->conforms(UTType::directory()));

    // The name alone would give a PDF, but without a file there is no answer.
    EXPECT_FALSE(at(QStringLiteral("missing.pdf")));
    // The path ends in .pdf, yet only local files can be looked at, so a web address has no type.
    EXPECT_FALSE(platform::contentTypeOfFile(QUrl(QStringLiteral("https://example.com/a.pdf"))));
}

} // namespace
