/*
 * Checks how a parsed mail becomes an HTML page for a PDF: pictures referred to by cid: are
 * embedded as data URLs, a print style is put into the head, and a body is chosen or made up from
 * what the mail holds. The helpers write mails as raw text and let QebMail parse them, so the
 * tests cover the parser's results as well. Most tests run a table of inputs and look for pieces
 * of the resulting page rather than comparing it as a whole.
 */
#include "Import/email-html.h"
#include "Platform/QebMail/qeb-mail.h"
#include "support/log-capture.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

using platform::QebMail;
using platform::QebMailAttachment;

// Mail lines end in CR LF, while the literals here use a bare LF. Don't pass text through twice:
// the second run would turn CR LF into CR CR LF.
QByteArray eml(const QByteArray &text)
{
    return QByteArray(text).replace("\n", "\r\n");
}

// A mail with an HTML body and one image part, the body given as it stands.
QebMail htmlMail(const QByteArray &html, const QByteArray &imageHeaders)
{
    // The image headers must end in a line break, as the transfer encoding header is appended
    // directly to them. The HTML is not sent through eml, so its bytes reach the parser unchanged.
    return QebMail::fromData(eml("From: a@example.com\nSubject: s\nMIME-Version: 1.0\n"
                                 "Content-Type: multipart/related; boundary=b\n\n--b\n"
                                 "Content-Type: text/html; charset=UTF-8\n\n")
                             + html + eml("\n--b\n") + eml(imageHeaders)
                             + eml("Content-Transfer-Encoding: base64\n\niVBORw0KGgo=\n--b--\n"));
}

// Give the headers without a final line break; the blank line that ends them is added here. The
// body stays untouched, so callers with a multipart body convert it with eml themselves.
QebMail plainMail(const QByteArray &headers, const QByteArray &body)
{
    return QebMail::fromData(eml(headers + "\n\n") + body);
}

// Holds the same base64 text as the image part in htmlMail; the two have to be changed together.
const QString pngDataUrl = QStringLiteral("data:image/png;base64,iVBORw0KGgo=");

TEST(EmailHtml, ImagesAreEmbeddedByContentIdOrFileNameWhateverTheCase)
{
    // A reference matches the Content-ID without its angle brackets, or the file name with or
    // without its extension, after percent-decoding: "my%20logo.png" finds "my logo.png". A part
    // sent as application/octet-stream gets image/png from its name. A reference that finds no
    // part stays as it is.
    const struct
    {
        const char *name;
        QByteArray html;
        QByteArray imageHeaders;
        QString expected;
    } cases[] = {
        {"content id, upper-case reference", "<img src=\"CID:logo@x\">",
         "Content-Type: image/png\nContent-ID: <logo@x>\n", pngDataUrl},
        {"file name, type from the name", "<img src=\"cid:logo.png\">",
         "Content-Type: application/octet-stream\nContent-Disposition: inline; filename=logo.png\n",
         pngDataUrl},
        {"file name without extension", "<img src=\"cid:logo\">",
         "Content-Type: image/png\nContent-Disposition: inline; filename=logo.png\n", pngDataUrl},
        {"percent-encoded file name", "<img src=\"cid:my%20logo.png\">",
         "Content-Type: image/png\nContent-Disposition: inline; filename=\"my logo.png\"\n",
         pngDataUrl},
        {"unreferenced", "<img src=\"cid:other\">",
         "Content-Type: image/png\nContent-ID: <logo@x>\n", QStringLiteral("cid:other")},
    };
    for (const auto &c : cases) {
        const QebMail mail = htmlMail(c.html, c.imageHeaders);
        const QString html = inlineCIDAttachments(*mail.bodyHTML(), mail);
        // The quotes on both sides belong to the check: the data URL has to be the complete
        // attribute value, with nothing left of the old reference.
        EXPECT_TRUE(html.contains(QStringLiteral("src=\"") + c.expected + u'"'))
            << c.name << ": " << html.toStdString();
    }
}

TEST(EmailHtml, MimeTypeComesFromTheUniformTypeThenTheExtension)
{
    // "public.jpeg" wins over the name x.png. An unknown uniform type falls back on the extension,
    // whose case doesn't matter, and what neither of them settles ends as
    // application/octet-stream, as notes.txt does.
    const struct
    {
        std::optional<QString> uti;
        std::optional<QString> fileName;
        const char *expected;
    } cases[] = {
        {QStringLiteral("public.jpeg"), QStringLiteral("x.png"), "image/jpeg"},
        {std::nullopt, QStringLiteral("LOGO.PNG"), "image/png"},
        {QStringLiteral("no.such.type"), QStringLiteral("a.tif"), "image/tiff"},
        {std::nullopt, QStringLiteral("a.svg"), "image/svg+xml"},
        {std::nullopt, QStringLiteral("notes.txt"), "application/octet-stream"},
        {std::nullopt, std::nullopt, "application/octet-stream"},
    };
    for (const auto &c : cases) {
        QebMailAttachment attachment;
        attachment.uti = c.uti;
        attachment.fileName = c.fileName;
        // The file name labels a failing row, with "-" for the row that has none.
        EXPECT_EQ(mimeType(attachment), QString::fromLatin1(c.expected))
            << c.fileName.value_or(QStringLiteral("-")).toStdString();
    }
}

TEST(EmailHtml, TheStyleGoesIntoTheHeadWhereverThePageHasOne)
{
    const QString style = QStringLiteral("<style>body { margin: 2em;");
    // A fragment with neither head nor body is wrapped in a complete page, with the style placed
    // ahead of its content.
    const QString bare = injectPrintStyle(QStringLiteral("<p>only a paragraph</p>"));
    EXPECT_TRUE(bare.startsWith(QStringLiteral("<html><head>") + style));
    EXPECT_TRUE(
        bare.endsWith(QStringLiteral("</head><body><p>only a paragraph</p></body></html>")));

    // The style goes right behind the opening tag, attributes included, and so before the title. A
    // search for a bare "<head>" would not find this page's head.
    const QString withAttributes = injectPrintStyle(
        QStringLiteral("<!DOCTYPE html><html><head lang=\"de\"><title>t</title>"));
    EXPECT_TRUE(withAttributes.startsWith(QStringLiteral("<!DOCTYPE html><html><head lang=\"de\">")
                                          + style));

    // The upper-case tag is recognised, and the result has it in lower case.
    const QString upper = injectPrintStyle(QStringLiteral("<HTML><HEAD></HEAD><BODY>x</BODY>"));
    EXPECT_TRUE(upper.contains(QStringLiteral("<head>") + style)) << upper.toStdString();

    // A body without a head gets one in front of it. The body tag keeps its attributes, and no
    // html element is added around the two.
    const QString bodyOnly = injectPrintStyle(QStringLiteral("<body class=\"m\">x</body>"));
    EXPECT_TRUE(bodyOnly.startsWith(QStringLiteral("<head>") + style));
    EXPECT_TRUE(bodyOnly.contains(QStringLiteral("</style></head><body class=\"m\">x")));
}

TEST(EmailHtml, PlainTextIsShownLiterallyWithItsHeaderBlock)
{
    // Address, subject and text all contain characters with a meaning in HTML, as each of them
    // takes its own way into the page.
    const QebMail mail = plainMail("From: Eve <eve@example.com>\nSubject: 5 < 7 & <b>bold</b>",
                                   "a < b && c > d\nsecond line");
    const std::optional<QString> html = emailHTMLForPDF(mail);
    ASSERT_TRUE(html);
    EXPECT_TRUE(html->startsWith(
        QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"UTF-8\">")));
    // A line break becomes <br> and is also kept in the source. Both ampersands are escaped one by
    // one.
    EXPECT_TRUE(html->contains(QStringLiteral("a &lt; b &amp;&amp; c &gt; d<br>\nsecond line")));
    EXPECT_TRUE(html->endsWith(QStringLiteral("\n</body>\n</html>")));
    EXPECT_TRUE(html->contains(QStringLiteral("Eve &lt;eve@example.com&gt;")))
        << html->toStdString();
    EXPECT_TRUE(html->contains(QStringLiteral("5 &lt; 7 &amp; &lt;b&gt;bold&lt;/b&gt;")));
    // Would find the subject's tag if it had come through unescaped. The page's own <br> and
    // <body> don't match, because the search text includes the closing bracket.
    EXPECT_FALSE(html->contains(QStringLiteral("<b>")));
}

TEST(EmailHtml, TheBodyChosenIsHtmlThenPlainTextThenTheHeadersAlone)
{
    const QByteArray multipart = "From: a@example.com\nSubject: s\nMIME-Version: 1.0\n"
                                 "Content-Type: multipart/alternative; boundary=b";
    // The HTML part exists but is empty. It must not win by its mere presence, or the page would
    // lose the plain text.
    const QebMail emptyHtml = plainMail(multipart,
                                        eml("--b\nContent-Type: text/plain\n\nthe plain text\n"
                                            "--b\nContent-Type: text/html\n\n--b--\n"));
    const auto fromPlain = emailHTMLForPDF(emptyHtml);
    ASSERT_TRUE(fromPlain);
    EXPECT_TRUE(fromPlain->contains(QStringLiteral("the plain text")));
    // This style marks the plain text way of building the page, so the text did not get in by way
    // of the HTML part.
    EXPECT_TRUE(fromPlain->contains(QStringLiteral("white-space: pre-wrap")));

    const QebMail both
        = plainMail(multipart,
                    eml("--b\nContent-Type: text/plain\n\nthe plain text\n"
                        "--b\nContent-Type: text/html\n\n<body><p>the html</p></body>\n--b--\n"));
    const auto fromHtml = emailHTMLForPDF(both);
    ASSERT_TRUE(fromHtml);
    EXPECT_TRUE(fromHtml->contains(QStringLiteral("<p>the html</p>")));
    // The header block follows the body tag.
    EXPECT_LT(fromHtml->indexOf(QStringLiteral("<body>")),
              fromHtml->indexOf(QStringLiteral("a@example.com")));
    EXPECT_LT(fromHtml->indexOf(QStringLiteral("a@example.com")),
              fromHtml->indexOf(QStringLiteral("the html")));

    // A mail with no text at all is still the mail: its header lines are the page.
    const QebMail neither = plainMail("From: a@example.com\nSubject: nothing", "");
    const auto headersAlone = emailHTMLForPDF(neither);
    ASSERT_TRUE(headersAlone);
    EXPECT_TRUE(headersAlone->contains(QStringLiteral("nothing")));
    EXPECT_TRUE(headersAlone->contains(QStringLiteral("no text")));
}

// Mails without a text or HTML body of their own, as mail corpora hold them: each becomes a
// page that shows what it holds, never an error.
TEST(EmailHtml, AMailWithoutABodyShowsWhatItHolds)
{
    const QByteArray mixed = "From: a@example.com\nSubject: outer subject\nMIME-Version: 1.0\n"
                             "Content-Type: multipart/mixed; boundary=b";
    // The texts in a row must all appear in the page. The outer subject is among them even when
    // the content comes from a forwarded mail, so the outer headers are not replaced by the inner
    // ones. The sealed mail has no readable body and is shown as a file with its name and type.
    const struct
    {
        const char *name;
        QebMail mail;
        QStringList shown;
    } cases[] = {
        {"forwarded as an attachment",
         plainMail(mixed,
                   eml("--b\nContent-Type: message/rfc822\n\nFrom: c@example.com\n"
                       "Subject: inner subject\n\nthe inner text\n--b--\n")),
         {"outer subject", "inner subject", "the inner text"}},
        {"forwarded HTML inside a forward",
         plainMail(mixed,
                   eml("--b\nContent-Type: message/rfc822\n\nFrom: c@example.com\n"
                       "Subject: middle\nContent-Type: multipart/mixed; boundary=c\n\n--c\n"
                       "Content-Type: message/rfc822\n\nFrom: d@example.com\nSubject: deepest\n"
                       "Content-Type: text/html\n\n<p>deep html</p>\n--c--\n--b--\n")),
         {"outer subject", "<p>deep html</p>"}},
        {"an invitation only",
         plainMail(mixed,
                   eml("--b\nContent-Type: text/calendar; method=REQUEST\n\n"
                       "BEGIN:VCALENDAR\nSUMMARY:Review\nEND:VCALENDAR\n--b--\n")),
         {"outer subject", "SUMMARY:Review"}},
        {"a signed or encrypted body",
         plainMail("From: a@example.com\nSubject: sealed\nMIME-Version: 1.0\n"
                   "Content-Type: application/pkcs7-mime; name=smime.p7m\n"
                   "Content-Transfer-Encoding: base64",
                   "MIAGCSqGSIb3DQEHA6CAMIACAQAxggE=\r\n"),
         {"sealed", "no text", "smime.p7m", "application/pkcs7-mime"}},
        {"a file without a name",
         plainMail(mixed, eml("--b\nContent-Type: application/octet-stream\n\nxyz\n--b--\n")),
         {"outer subject", "(unnamed)"}},
    };
    for (const auto &c : cases) {
        const std::optional<QString> html = emailHTMLForPDF(c.mail);
        // Ends the test at the first mail without a page, since the lines below dereference the
        // result.
        ASSERT_TRUE(html) << c.name;
        for (const QString &text : c.shown)
            EXPECT_TRUE(html->contains(text)) << c.name << ": " << text.toStdString();
    }
}

// A mail whose HTML refers to one picture of `size` random bytes `references` times.
QebMail mailReferringTo(qsizetype size, int references)
{
    QByteArray picture(size, Qt::Uninitialized);
    // The fixed seed gives the same bytes in each run. The filling works in units of four bytes,
    // so size has to be a multiple of 4, as 102400 and 12 are; otherwise the last bytes would stay
    // uninitialized.
    QRandomGenerator(57).fillRange(reinterpret_cast<quint32 *>(picture.data()), size / 4);
    QByteArray base64;
    const QByteArray encoded = picture.toBase64();
    // Breaks the base64 text into lines of 76 characters, the longest that MIME allows; the last
    // one may be shorter.
    for (qsizetype at = 0; at < encoded.size(); at += 76)
        base64 += encoded.mid(at, 76) + '\n';
    return QebMail::fromData(eml("From: a@example.com\nSubject: s\nMIME-Version: 1.0\n"
                                 "Content-Type: multipart/related; boundary=b\n\n--b\n"
                                 "Content-Type: text/html; charset=UTF-8\n\n")
                             + eml(QByteArray("<img src=\"cid:pic@x\">\n").repeated(references))
                             + eml("--b\nContent-Type: image/png\nContent-ID: <pic@x>\n"
                                   "Content-Transfer-Encoding: base64\n\n")
                             + eml(base64) + eml("--b--\n"));
}

// One picture referred to a thousand times would take in 130 MB; the page takes in pictures
// up to a bound, and leaves the references beyond it as they stand, said in the log.
TEST(EmailHtml, EmbeddedPicturesAreBoundedWhateverTheReferences)
{
    // A picture of 102400 bytes makes a data URL of 136558 characters. At most 245 of these fit
    // into 32 * 1024 * 1024 = 33554432, so 1000 references go beyond the bound and 200 stay within
    // it. The last row shows that the size counts and not the number: 20000 URLs of 38 characters
    // are only 760000.
    const struct
    {
        qsizetype pictureBytes;
        int references;
        bool allEmbedded;
    } cases[] = {
        {100 * 1024, 1000, false},
        {100 * 1024, 200, true},
        {12, 20000, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.references);
        const QebMail mail = mailReferringTo(c.pictureBytes, c.references);
        // The references must all lead to one attachment; otherwise the counts below would say
        // nothing about repeated embedding.
        ASSERT_EQ(mail.attachments().size(), 1);
        LogCapture log;
        const QString html = inlineCIDAttachments(*mail.bodyHTML(), mail);
        // Base64 turns each started group of 3 bytes into 4 characters, hence the + 2 before the
        // division: 12 bytes give 14 / 3 = 4 groups and 16 characters, plus 22 for the prefix.
        const qsizetype dataUrl
            = QStringLiteral("data:image/png;base64,").size() + (c.pictureBytes + 2) / 3 * 4;
        const qsizetype embedded = html.count(QStringLiteral("data:image/png;base64,"));
        const qsizetype left = html.count(QStringLiteral("cid:pic@x"));
        // A reference is either embedded or left as it was; none may vanish or be cut in half when
        // the bound is reached.
        EXPECT_EQ(embedded + left, c.references);
        EXPECT_LE(embedded * dataUrl, 32 * 1024 * 1024);
        // Measured against the whole page as well, so that growth from anything other than the
        // counted URLs would show.
        EXPECT_LE(html.size(), mail.bodyHTML()->size() + 32 * 1024 * 1024);
        const QStringList warnings = log.messages(VqLogLevel_warning);
        if (c.allEmbedded) {
            EXPECT_EQ(left, 0);
            EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
        } else {
            // The bound must stop the embedding partway, not turn it off for the whole mail.
            EXPECT_GT(embedded, 0);
            EXPECT_GT(left, 0);
            // One warning for the mail, not one for each reference, and it has to state the number
            // that was really left.
            EXPECT_EQ(warnings.filter(QStringLiteral("%1 references").arg(left)).size(), 1)
                << warnings.join(u'\n').toStdString();
        }
    }
}

} // namespace
