/*
 * Feeds whole messages as bytes to QebMail::fromData and checks what can be read from the result:
 * headers, date, address, text and HTML bodies, and attachments. The messages are built in the
 * code, so the expected values can be compared with the source beside them. The tests go from a
 * full multipart mail over file names, plain, stored and forwarded messages to odd framing. The
 * last one covers input that must be refused: fromData then throws a QebMailError whose code tells
 * bytes that are no message from a message whose parts are broken.
 */
#include "Platform/QebMail/qeb-mail-error.h"
#include "Platform/QebMail/qeb-mail.h"

#include <gtest/gtest.h>

namespace {

using platform::QebMail;
using platform::QebMailAttachment;
using platform::QebMailError;

// Mail lines end in \r\n, while the literals here use \n for legibility. Pass only text through
// this: it would change newline bytes inside binary content, and a zero byte would end the C
// string.
QByteArray eml(const char *text)
{
    return QByteArray(text).replace("\n", "\r\n");
}

// The bytes above 127 are not valid text, so the comparison with the attachment's data shows that
// the content was decoded from base64 and not passed through a text conversion.
const QByteArray pdfBytes = QByteArray("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n");

// A mail as mail programs send it: alternative bodies, an inline logo in the related part and
// an attached PDF, with encoded headers, a Latin-1 quoted-printable text and an RFC 2231 name.
QByteArray invoiceMail()
{
    // The nesting is mixed(related(alternative(plain, html), png), pdf), with one boundary name
    // per level. The HTML literal is split after \x9f because the e that follows is a hex digit
    // and would join the escape. The base64 text is added outside eml, as it contains no line
    // breaks.
    return eml("From: =?UTF-8?Q?J=C3=BCrgen_M=C3=BCller?= <juergen@example.com>\n"
               "To: Office <office@example.com>, second@example.com\n"
               "Subject: =?ISO-8859-1?Q?Rechnung_f=FCr_M=E4rz?=\n"
               "Date: Tue, 03 Mar 2026 14:05:09 +0100\n"
               "Message-ID: <1234.abcd@mail.example.com>\n"
               "MIME-Version: 1.0\n"
               "Content-Type: multipart/mixed; boundary=\"outer\"\n"
               "\n"
               "--outer\n"
               "Content-Type: multipart/related; boundary=\"rel\"\n"
               "\n"
               "--rel\n"
               "Content-Type: multipart/alternative; boundary=\"alt\"\n"
               "\n"
               "--alt\n"
               "Content-Type: text/plain; charset=ISO-8859-1\n"
               "Content-Transfer-Encoding: quoted-printable\n"
               "\n"
               "Gr=FC=DFe, anbei die Rechnung.\n"
               "--alt\n"
               "Content-Type: text/html; charset=UTF-8\n"
               "\n"
               "<html><body><img src=\"cid:logo@x\"><p>Gr\xc3\xbc\xc3\x9f"
               "e</p></body></html>\n"
               "--alt--\n"
               "--rel\n"
               "Content-Type: image/png\n"
               "Content-ID: <logo@x>\n"
               "Content-Transfer-Encoding: base64\n"
               "\n"
               "iVBORw0KGgo=\n"
               "--rel--\n"
               "--outer\n"
               "Content-Type: application/pdf\n"
               "Content-Disposition: attachment; filename*=UTF-8''Rechnung%20M%C3%A4rz.pdf\n"
               "Content-Transfer-Encoding: base64\n"
               "\n")
        + pdfBytes.toBase64() + eml("\n--outer--\n");
}

TEST(QebMail, ReadsHeadersBodiesAndPartsOfAMultipartMail)
{
    const QebMail mail = QebMail::fromData(invoiceMail());
    EXPECT_EQ(mail.subject(), QStringLiteral("Rechnung für März"));
    ASSERT_TRUE(mail.date());
    // 14:05:09 at +0100 is 13:05:09 in UTC.
    EXPECT_EQ(mail.date()->toUTC(), QDateTime(QDate(2026, 3, 3), QTime(13, 5, 9), Qt::UTC));
    // Checked separately, since two QDateTime values are equal when they mean the same instant,
    // whatever their offset. The sender's offset of one hour, 3600 seconds, must be kept.
    EXPECT_EQ(mail.date()->offsetFromUtc(), 3600);
    // The address is the Message-ID without its angle brackets, behind the scheme "mid:".
    EXPECT_EQ(mail.url(), QUrl(QStringLiteral("mid:1234.abcd@mail.example.com")));
    // The part is in Latin-1, where =FC is ü and =DF is ß; read as UTF-8 these bytes would be
    // invalid. The text is trimmed because its line end is not what is tested.
    EXPECT_EQ(mail.bodyPlain().value_or(QString()).trimmed(),
              QStringLiteral("Grüße, anbei die Rechnung."));
    EXPECT_TRUE(mail.bodyHTML().value_or(QString()).contains(QStringLiteral("<p>Grüße</p>")));

    // The two bodies do not count as attachments. The others come in the order of the mail, the
    // logo from the inner part first.
    ASSERT_EQ(mail.attachments().size(), 2);
    const QebMailAttachment &logo = mail.attachments()[0];
    // The angle brackets are dropped, so the id matches the "cid:logo@x" in the HTML directly.
    EXPECT_EQ(logo.contentId, QStringLiteral("logo@x"));
    EXPECT_EQ(logo.mimeType, QStringLiteral("image/png"));
    EXPECT_EQ(logo.uti, QStringLiteral("public.png"));
    EXPECT_EQ(logo.data, QByteArray::fromBase64("iVBORw0KGgo="));
    // The logo has no Content-Disposition, yet it must count as inline: it sits in the related
    // part and the HTML shows it by its id.
    EXPECT_TRUE(logo.isInline);
    const QebMailAttachment &invoice = mail.attachments()[1];
    EXPECT_EQ(invoice.fileName, QStringLiteral("Rechnung März.pdf"));
    EXPECT_EQ(invoice.mimeType, QStringLiteral("application/pdf"));
    EXPECT_EQ(invoice.uti, QStringLiteral("com.adobe.pdf"));
    EXPECT_EQ(invoice.data, pdfBytes);
    EXPECT_FALSE(invoice.isInline);
    // Inline parts are left out here, so only the PDF remains of the two attachments.
    ASSERT_EQ(mail.fileAttachments().size(), 1);
    EXPECT_EQ(mail.fileAttachments()[0].fileName, invoice.fileName);

    const QList<std::pair<QString, QString>> headers = mail.headerBlock();
    // Only four headers are listed, in a fixed order: the mail has Subject before Date, the block
    // has it last. Message-ID and the MIME headers are not among them.
    ASSERT_EQ(headers.size(), 4);
    EXPECT_EQ(headers[0].first, QStringLiteral("From"));
    EXPECT_TRUE(headers[0].second.contains(QStringLiteral("Jürgen Müller")))
        << headers[0].second.toStdString();
    EXPECT_EQ(headers[1].first, QStringLiteral("To"));
    EXPECT_TRUE(headers[1].second.contains(QStringLiteral("second@example.com")));
    // The date appears as the header wrote it, not reformatted for the reader's zone or language.
    EXPECT_EQ(headers[2],
              std::pair(QStringLiteral("Date"), QStringLiteral("Tue, 03 Mar 2026 14:05:09 +0100")));
    EXPECT_EQ(headers[3],
              std::pair(QStringLiteral("Subject"), QStringLiteral("Rechnung für März")));
}

// A file name from a mail names one item: one that could reach another folder is dropped,
// while the part and its bytes stay; a generic type is refined by a name that is kept.
TEST(QebMail, RefusesFileNamesThatAreNoSinglePathComponent)
{
    // Names with a slash and the names "." and ".." are dropped, and an empty or absent name gives
    // none either. "..hidden.pdf" is kept: it begins with two dots but is an ordinary name in one
    // folder. The part is declared as application/octet-stream throughout, so image/jpeg can only
    // come from the kept name.
    const struct
    {
        const char *disposition;
        std::optional<QString> fileName;
        const char *mimeType;
    } cases[] = {
        {"attachment; filename=\"../../.bashrc\"", std::nullopt, "application/octet-stream"},
        {"attachment; filename=\"..\"", std::nullopt, "application/octet-stream"},
        {"attachment; filename=\".\"", std::nullopt, "application/octet-stream"},
        {"attachment; filename=\"/etc/passwd\"", std::nullopt, "application/octet-stream"},
        {"attachment; filename=\"\"", std::nullopt, "application/octet-stream"},
        {"attachment", std::nullopt, "application/octet-stream"},
        {"attachment; filename=\"scan 01.jpg\"", QStringLiteral("scan 01.jpg"), "image/jpeg"},
        {"attachment; filename=\"..hidden.pdf\"", QStringLiteral("..hidden.pdf"),
         "application/pdf"},
    };
    for (const auto &c : cases) {
        // The disposition completes the open header line. Of the two line breaks that follow, the
        // first ends that line and the second is the blank line before the content.
        const QByteArray message = eml("From: a@example.com\nSubject: files\nMIME-Version: 1.0\n"
                                       "Content-Type: multipart/mixed; boundary=b\n\n--b\n"
                                       "Content-Type: text/plain\n\nsee attached\n--b\n"
                                       "Content-Type: application/octet-stream\n"
                                       "Content-Disposition: ")
            + c.disposition + eml("\n\nBYTES\n--b--\n");
        const QebMail mail = QebMail::fromData(message);
        // The part must be there even when its name was refused, and the index below relies on it.
        ASSERT_EQ(mail.attachments().size(), 1) << c.disposition;
        const QebMailAttachment &part = mail.attachments()[0];
        EXPECT_EQ(part.fileName, c.fileName) << c.disposition;
        EXPECT_EQ(part.mimeType, QString::fromLatin1(c.mimeType)) << c.disposition;
        EXPECT_EQ(part.data.value_or(QByteArray()).trimmed(), QByteArray("BYTES")) << c.disposition;
        // The text part has to remain the body and not turn up among the attachments.
        EXPECT_EQ(mail.bodyPlain().value_or(QString()).trimmed(), QStringLiteral("see attached"));
    }
}

TEST(QebMail, AMessageWithoutPartsHasItsTextAsBodyAndAForwardedMailAsAttachment)
{
    const QebMail plain
        = QebMail::fromData(eml("From: a@example.com\nSubject: hi\n\nJust text.\n"));
    EXPECT_EQ(plain.bodyPlain().value_or(QString()).trimmed(), QStringLiteral("Just text."));
    EXPECT_FALSE(plain.bodyHTML());
    EXPECT_TRUE(plain.attachments().isEmpty());
    // Without a Message-ID there is no address, and without a Date header no date; neither is
    // filled in with a made-up value.
    EXPECT_FALSE(plain.url());
    EXPECT_FALSE(plain.date());

    // A mail program's own file: the message's length, the message, its property list.
    const QByteArray message = eml("From: a@example.com\nSubject: stored\n\nKept text.\n");
    // The length is counted after eml has turned the line ends into \r\n, so it is the true number
    // of message bytes. It tells the reader where the message stops.
    const QebMail stored = QebMail::fromData(QByteArray::number(message.size()) + "\n" + message
                                             + "<?xml version=\"1.0\"?>\n<plist><dict/></plist>\n");
    EXPECT_EQ(stored.subject(), QStringLiteral("stored"));
    // Were the length ignored, the property list would appear at the end of this text.
    EXPECT_EQ(stored.bodyPlain().value_or(QString()).trimmed(), QStringLiteral("Kept text."));

    const QebMail forwarded = QebMail::fromData(eml(
        "From: a@example.com\nSubject: Fwd\nMIME-Version: 1.0\n"
        "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nFYI\n"
        "--b\nContent-Type: message/rfc822\nContent-Disposition: attachment; filename=orig.eml\n\n"
        "From: b@example.com\nSubject: Original\n\nThe original text.\n--b--\n"));
    // The forwarded mail stays one attachment; its text is not taken apart into the outer mail.
    ASSERT_EQ(forwarded.attachments().size(), 1);
    const QebMailAttachment &inner = forwarded.attachments()[0];
    EXPECT_EQ(inner.mimeType, QStringLiteral("message/rfc822"));
    EXPECT_EQ(inner.fileName, QStringLiteral("orig.eml"));
    // The attachment's data is a complete message again, headers included, and can go through
    // fromData like the outer one.
    EXPECT_EQ(QebMail::fromData(inner.data.value_or(QByteArray())).subject(),
              QStringLiteral("Original"));
}

// What mail programs and corpora write around a message of one part is read: a message that
// is headers alone (no blank line after them), blank lines or a byte order mark before them.
TEST(QebMail, OddlyFramedMessagesOfOnePartAreRead)
{
    // A message without a blank line has no body, so its expected text is empty. The mark in the
    // last case is the three bytes EF BB BF of UTF-8.
    const struct
    {
        const char *name;
        QByteArray bytes;
        QString body;
    } cases[] = {
        {"headers alone", eml("From: a@example.com\nSubject: only headers"), QString()},
        {"blank lines first", eml("\n\nFrom: a@example.com\nSubject: s\n\nhello\n"),
         QStringLiteral("hello")},
        {"byte order mark first", "\xEF\xBB\xBF" + eml("From: a@example.com\nSubject: s\n\nhi\n"),
         QStringLiteral("hi")},
    };
    for (const auto &c : cases) {
        // Catching the error here names the failing case and lets the remaining ones run.
        try {
            const QebMail mail = QebMail::fromData(c.bytes);
            // An ASSERT and not an EXPECT, because first() must not be called on an empty list.
            ASSERT_FALSE(mail.headerBlock().isEmpty()) << c.name;
            // From is the first line of the message, so it is the header that would be lost if the
            // blank lines or the byte order mark were taken as part of it.
            EXPECT_EQ(mail.headerBlock().first(),
                      (std::pair<QString, QString>("From", "a@example.com")))
                << c.name;
            EXPECT_EQ(mail.bodyPlain().value_or(QString()).trimmed(), c.body) << c.name;
        } catch (const QebMailError &error) {
            ADD_FAILURE() << c.name << ": " << error.what();
        }
    }
}

// Bytes that are no mail, or whose parts cannot be told apart or are cut off, are refused
// with a message that says so; nothing half-read is handed on.
TEST(QebMail, ABrokenMimeTreeIsAClearError)
{
    // The first two inputs have no mail headers and give notAMessage. The other three have
    // readable headers, but the multipart names no boundary, names one that does not occur, or
    // ends before the closing --b--, and give brokenMimeTree. The binary sample states its length
    // of 16 because it contains zero bytes.
    const struct
    {
        const char *name;
        QByteArray bytes;
        QebMailError::Code code;
    } cases[] = {
        {"empty", QByteArray(), QebMailError::Code::notAMessage},
        {"binary", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
         QebMailError::Code::notAMessage},
        {"multipart without boundary",
         eml("From: a@example.com\nMIME-Version: 1.0\nContent-Type: multipart/mixed\n\n--x\n"
             "Content-Type: text/plain\n\nlost\n--x--\n"),
         QebMailError::Code::brokenMimeTree},
        {"boundary never found",
         eml("From: a@example.com\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n"
             "--other\nContent-Type: text/plain\n\nlost\n--other--\n"),
         QebMailError::Code::brokenMimeTree},
        {"cut off inside a part",
         eml("From: a@example.com\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n"
             "--b\nContent-Type: text/plain\n\nfirst\n--b\nContent-Type: application/pdf\n"
             "Content-Transfer-Encoding: base64\n\nJVBERi0xLjQK"),
         QebMailError::Code::brokenMimeTree},
    };
    for (const auto &c : cases) {
        try {
            QebMail::fromData(c.bytes);
            // Reached only when fromData did not throw, which is itself the failure. In the last
            // case even the complete first part must not be handed on.
            ADD_FAILURE() << c.name << " was read";
        } catch (const QebMailError &error) {
            // The code is what callers can branch on, so it is compared exactly; of the message
            // only its presence is checked, which leaves the wording free to change.
            EXPECT_EQ(error.code(), c.code) << c.name << ": " << error.what();
            EXPECT_FALSE(error.message().isEmpty());
        }
    }
}

} // namespace
