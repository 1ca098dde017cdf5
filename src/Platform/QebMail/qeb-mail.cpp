/*
 * Turns the raw bytes of a mail into a QebMail by way of GMime. fromData strips what surrounds the
 * message and parses it while a callback collects the parser's complaints, then throws if there
 * are no headers or the tree of parts is damaged. After that one reader fills the result:
 * readHeaders takes the header fields, and walk goes down the tree and sorts its leaves into the
 * two body texts and the attachment list. fileAttachments picks from that list what is not inline.
 */
#include "Platform/QebMail/qeb-mail.h"

#include "Platform/Foundation/qeb-log.h"
#include "Platform/Foundation/ut-type.h"
#include "Platform/QebMail/qeb-mail-error.h"

#include <QMimeDatabase>
#include <gmime/gmime.h>
#include <memory>
#include <mutex>

namespace platform {

namespace {

// Gives up one reference, so a GObjectPtr may hold only objects whose reference belongs to the
// caller, such as a new stream or the parsed message. Pointers that GMime merely lends, such as
// parts and content types, stay raw.
template<class T>
struct GObjectDeleter
{
    void operator()(T *object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template<class T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

// For strings that GMime allocates for the caller; they come from GLib and must go back through
// g_free.
struct GFreeDeleter
{
    void operator()(char *text) const { g_free(text); }
};
using GText = std::unique_ptr<char, GFreeDeleter>;

QString text(const char *utf8)
{
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

std::optional<QString> nonEmpty(const QString &value)
{
    return value.isEmpty() ? std::nullopt : std::optional(value);
}

// What the parser reports, and whether it means that parts are lost or cannot be told apart.
struct ParserIssue
{
    GMimeParserWarning code;
    // True makes fromData refuse the mail, with truncation as a special case; false leads to a log
    // line and nothing more.
    bool breaksTree;
    const char *description;
};

// Searched by code in onParserWarning; a warning without a row here is passed over silently.
const ParserIssue parserIssues[] = {
    {GMIME_CRIT_MULTIPART_WITHOUT_BOUNDARY, true, "a multipart part has no boundary"},
    {GMIME_WARN_MALFORMED_MULTIPART, true, "a multipart part holds no parts"},
    {GMIME_WARN_TRUNCATED_MESSAGE, true, "the message is cut off"},
    {GMIME_CRIT_NESTING_OVERFLOW, true, "the parts are nested too deeply"},
    {GMIME_CRIT_PART_WITHOUT_HEADERS_OR_CONTENT, true, "a part has neither headers nor content"},
    {GMIME_WARN_MALFORMED_MESSAGE, false, "the message is malformed"},
    {GMIME_CRIT_INVALID_HEADER_NAME, false, "a header has an invalid name"},
    {GMIME_CRIT_CONFLICTING_HEADER, false, "headers conflict"},
    {GMIME_CRIT_CONFLICTING_PARAMETER, false, "header parameters conflict"},
    {GMIME_WARN_PART_WITHOUT_CONTENT, false, "a part has no content"},
};

struct ParserReport
{
    std::optional<QString> breakingIssue; // the first issue that breaks the tree
    std::optional<QString> truncation; // an early end, which breaks the tree of parts only
};

// GMime calls this while it constructs the message, with `data` pointing to the ParserReport in
// fromData. It must not throw through the C code, so it notes the issue and leaves the decision to
// fromData.
void onParserWarning(gint64 offset, GMimeParserWarning code, const gchar *item, gpointer data)
{
    auto *report = static_cast<ParserReport *>(data);
    for (const ParserIssue &issue : parserIssues) {
        if (issue.code != code)
            continue;
        // The item comes from the mail and goes in last, so a "%1" inside it is not taken for a
        // placeholder. A result reads "the message is cut off (at byte 5120)".
        const QString description = QStringLiteral("%1 (at byte %2%3)")
                                        .arg(QString::fromLatin1(issue.description))
                                        .arg(offset)
                                        .arg(item ? QStringLiteral(", ") + text(item) : QString());
        // Tested before breaksTree and kept apart, because whether an early end matters depends on
        // the root part, which is known only after parsing.
        if (code == GMIME_WARN_TRUNCATED_MESSAGE)
            report->truncation = description;
        else if (issue.breaksTree && !report->breakingIssue)
            report->breakingIssue = description;
        else if (!issue.breaksTree)
            QebLog::sharedObject().log(3, QStringLiteral("QebMail: ") + description);
        return;
    }
}

QByteArray bytesOf(GMimeStream *stream)
{
    GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
    // Copies the bytes, since the array belongs to the stream and goes away with it.
    return bytes ? QByteArray(reinterpret_cast<const char *>(bytes->data), qsizetype(bytes->len))
                 : QByteArray();
}

// The bytes with their transfer encoding (Base64, quoted-printable) undone. No value means that
// the part has no content or that writing failed; a part that is merely empty gives an empty
// array.
std::optional<QByteArray> decodedContent(GMimePart *part)
{
    GMimeDataWrapper *content = g_mime_part_get_content(part);
    if (!content)
        return std::nullopt;
    GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new());
    if (g_mime_data_wrapper_write_to_stream(content, stream.get()) < 0)
        return std::nullopt;
    return bytesOf(stream.get());
}

QString mimeTypeOf(GMimeObject *object)
{
    GMimeContentType *type = g_mime_object_get_content_type(object);
    if (!type)
        return QStringLiteral("application/octet-stream");
    const GText name(g_mime_content_type_get_mime_type(type));
    // Lower case, because walk, addPart and add compare the result with lower-case literals.
    return text(name.get()).toLower();
}

// A mail's file name names one item; anything that could reach another folder is refused.
std::optional<QString> safeFileName(const char *name)
{
    const QString value = text(name);
    if (value.isEmpty())
        return std::nullopt;
    if (value == u"." || value == u".." || value.contains(u'/') || value.contains(QChar(0))) {
        QebLog::sharedObject().log(3, QStringLiteral("QebMail: refused the file name ") + value);
        return std::nullopt;
    }
    return value;
}

// The message inside a mail program's ".emlx" file: a line with the message's length in
// bytes, the message, then a property list of the program's own. Other bytes as they are.
QByteArray messageBytes(const QByteArray &data)
{
    const qsizetype lineEnd = data.indexOf('\n');
    // A 64-bit length has at most 19 digits, so a longer first line is an ordinary header and the
    // data is a bare message.
    if (lineEnd <= 0 || lineEnd > 20)
        return data;
    bool isLength = false;
    const qint64 length = data.left(lineEnd).trimmed().toLongLong(&isLength);
    // The length must fit into what follows the first line. For "5\nHelloXX", 9 bytes with the
    // line end at 1, up to 7 are allowed, and the result is "Hello" without the trailing "XX".
    if (!isLength || length <= 0 || length > data.size() - lineEnd - 1)
        return data;
    return data.mid(lineEnd + 1, length);
}

// What some programs write before the first header: a byte order mark, blank lines.
QByteArray withoutLeadingJunk(const QByteArray &message)
{
    // The mark is three bytes long. Blank lines have to go because a blank line ends the headers,
    // and the parser would find none.
    qsizetype start = message.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (start < message.size() && (message.at(start) == '\r' || message.at(start) == '\n'))
        ++start;
    return start == 0 ? message : message.mid(start);
}

} // namespace

// Fills a QebMail from GMime's tree of the message.
class QebMailParser
{
public:
    // Keeps a reference, so the mail must outlive the reader.
    explicit QebMailParser(QebMail &mail) : m_mail(mail) { }

    // Builds the header block in the fixed order From, To, Cc, Date, Subject, whatever their order
    // in the mail, and leaves out fields that are missing or empty.
    void readHeaders(GMimeMessage *message)
    {
        m_mail.m_subject = nonEmpty(text(g_mime_message_get_subject(message)));
        if (GDateTime *date = g_mime_message_get_date(message)) {
            const qint64 seconds = g_date_time_to_unix(date);
            // GLib gives the offset in microseconds: +02:00 is 7,200,000,000, which becomes 7200
            // seconds. The date so keeps the sender's offset instead of moving to local time.
            const int offset = int(g_date_time_get_utc_offset(date) / G_TIME_SPAN_SECOND);
            m_mail.m_date = QDateTime::fromSecsSinceEpoch(seconds, Qt::OffsetFromUTC, offset);
        }
        if (const char *id = g_mime_message_get_message_id(message); id && *id) {
            // "@" stays readable while other reserved characters are encoded: the id "a+b@host"
            // becomes "mid:a%2Bb@host".
            m_mail.m_url = QUrl(QStringLiteral("mid:")
                                + QString::fromLatin1(QUrl::toPercentEncoding(text(id), "@")));
        }
        const std::pair<const char *, InternetAddressList *> addresses[] = {
            {"From", g_mime_message_get_from(message)},
            {"To", g_mime_message_get_to(message)},
            {"Cc", g_mime_message_get_cc(message)},
        };
        for (const auto &[name, list] : addresses) {
            if (!list || internet_address_list_length(list) == 0)
                continue;
            // FALSE asks for readable names instead of the encoded words used in transport.
            const GText value(internet_address_list_to_string(list, nullptr, FALSE));
            if (value && *value.get())
                m_mail.m_headerBlock.append({QString::fromLatin1(name), text(value.get())});
        }
        // Takes the header's own text rather than m_date, so the block shows the date as the mail
        // wrote it.
        if (const char *date = g_mime_object_get_header(GMIME_OBJECT(message), "Date"))
            m_mail.m_headerBlock.append({QStringLiteral("Date"), text(date).trimmed()});
        if (m_mail.m_subject)
            m_mail.m_headerBlock.append({QStringLiteral("Subject"), *m_mail.m_subject});
    }

    // Goes depth first, so bodies and attachments are met in message order. inRelated stays true
    // for everything below a multipart/related: in mixed(related(html, image), pdf) the image
    // counts as related and the pdf does not. An embedded message becomes one attachment and is
    // not entered, so its texts cannot be taken for this mail's body.
    void walk(GMimeObject *object, bool inRelated)
    {
        if (GMIME_IS_MULTIPART(object)) {
            GMimeMultipart *multipart = GMIME_MULTIPART(object);
            const bool related = mimeTypeOf(object) == u"multipart/related";
            for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i)
                walk(g_mime_multipart_get_part(multipart, i), inRelated || related);
        } else if (GMIME_IS_MESSAGE_PART(object)) {
            addEmbeddedMessage(GMIME_MESSAGE_PART(object));
        } else if (GMIME_IS_PART(object)) {
            addPart(GMIME_PART(object), inRelated);
        }
    }

private:
    // Makes the part a body text or an attachment. A text part without a file name that is not
    // marked as an attachment can be a body; the first HTML and the first plain text win, and
    // later ones continue below as attachments, so their content is not lost.
    void addPart(GMimePart *part, bool inRelated)
    {
        GMimeObject *object = GMIME_OBJECT(part);
        GMimeContentDisposition *disposition = g_mime_object_get_content_disposition(object);
        const bool attached = disposition && g_mime_content_disposition_is_attachment(disposition);
        const char *rawName = g_mime_part_get_filename(part);
        const QString mime = mimeTypeOf(object);
        if (!attached && !(rawName && *rawName) && GMIME_IS_TEXT_PART(part)) {
            // Other text types, such as text/calendar, select m_unused. The address comparison
            // below recognises it and sends them on to the attachments.
            std::optional<QString> &body = mime == u"text/html" ? m_mail.m_bodyHTML
                : mime == u"text/plain"                         ? m_mail.m_bodyPlain
                                                                : m_unused;
            if (&body != &m_unused && !body) {
                // GMime converts from the part's character set; if it gives nothing, the decoded
                // bytes are read as UTF-8.
                const GText utf8(g_mime_text_part_get_text(GMIME_TEXT_PART(part)));
                body = utf8 ? text(utf8.get())
                            : QString::fromUtf8(decodedContent(part).value_or(QByteArray()));
                return;
            }
        }
        QebMailAttachment attachment;
        attachment.contentId = nonEmpty(text(g_mime_object_get_content_id(object)));
        attachment.data = decodedContent(part);
        attachment.fileName = safeFileName(rawName);
        attachment.mimeType = mime;
        // An explicit attachment disposition wins over the rest. Otherwise a related part, or one
        // with a content id that the HTML can refer to, counts as inline.
        attachment.isInline = !attached && (inRelated || attachment.contentId);
        add(std::move(attachment));
    }

    // Stores the inner message written out again as a whole, headers included, so that its data
    // can be read as a mail of its own. If there is no inner message or writing fails, the
    // attachment is still listed, without data.
    void addEmbeddedMessage(GMimeMessagePart *part)
    {
        QebMailAttachment attachment;
        if (GMimeMessage *inner = g_mime_message_part_get_message(part)) {
            GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new());
            if (g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, stream.get()) >= 0)
                attachment.data = bytesOf(stream.get());
        }
        GMimeObject *object = GMIME_OBJECT(part);
        attachment.contentId = nonEmpty(text(g_mime_object_get_content_id(object)));
        // A message part is no GMimePart, so the file name has to come from the disposition's
        // parameter.
        if (GMimeContentDisposition *disposition = g_mime_object_get_content_disposition(object))
            attachment.fileName
                = safeFileName(g_mime_content_disposition_get_parameter(disposition, "filename"));
        attachment.mimeType = QStringLiteral("message/rfc822");
        add(std::move(attachment));
    }

    void add(QebMailAttachment attachment)
    {
        // A generic type says nothing; the file name often does.
        if (attachment.mimeType == u"application/octet-stream" && attachment.fileName) {
            // Matches by extension alone, since the name belongs to no file on disk whose contents
            // could be examined.
            const QMimeType byName = QMimeDatabase().mimeTypeForFile(*attachment.fileName,
                                                                     QMimeDatabase::MatchExtension);
            if (byName.isValid() && !byName.isDefault())
                attachment.mimeType = byName.name();
        }
        // Comes after the type was refined, so that uti and mimeType name the same type.
        if (const auto type = UTType::fromMIMEType(attachment.mimeType))
            attachment.uti = type->identifier();
        m_mail.m_attachments.append(std::move(attachment));
    }

    QebMail &m_mail;
    // Stays empty; it is there so that addPart's reference has something to bind to for text types
    // that are no body.
    std::optional<QString> m_unused;
};

QebMail QebMail::fromData(const QByteArray &data)
{
    static std::once_flag initialised;
    // GMime must be initialised before its first use, and mails may be read on several threads at
    // once.
    std::call_once(initialised, [] { g_mime_init(); });

    // The length line goes first, as the mark or blank lines would stand at the start of the
    // message inside it.
    const QByteArray message = withoutLeadingJunk(messageBytes(data));
    GObjectPtr<GMimeStream> stream(
        g_mime_stream_mem_new_with_buffer(message.constData(), size_t(message.size())));
    GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
    // Has to live until the parse is over, because the callback writes to it through a raw
    // pointer.
    ParserReport report;
    std::unique_ptr<GMimeParserOptions, void (*)(GMimeParserOptions *)> options(
        g_mime_parser_options_new(), g_mime_parser_options_free);
    g_mime_parser_options_set_warning_callback(options.get(), onParserWarning, &report);
    GObjectPtr<GMimeMessage> parsed(g_mime_parser_construct_message(parser.get(), options.get()));

    GMimeObject *root = parsed ? g_mime_message_get_mime_part(parsed.get()) : nullptr;
    // Checked before the damage, so bytes that are no mail at all are reported as such and not as
    // a broken one.
    if (!parsed || g_mime_header_list_get_count(GMIME_OBJECT(parsed.get())->headers) == 0)
        throw QebMailError(QebMailError::Code::notAMessage,
                           QStringLiteral("The file is not a mail message: it has no headers."));
    // An early end cuts a part off only where there are parts to cut.
    if (report.truncation && root && !GMIME_IS_PART(root) && !report.breakingIssue)
        report.breakingIssue = report.truncation;
    // A cut-off message of a single part gets past this and keeps what could be read. The QebMail
    // is created only afterwards, so a refused message leaves no half-filled result.
    if (report.breakingIssue)
        throw QebMailError(QebMailError::Code::brokenMimeTree,
                           QStringLiteral("The mail message is damaged: ") + *report.breakingIssue
                               + u'.');

    QebMail mail;
    QebMailParser reader(mail);
    reader.readHeaders(parsed.get());
    if (root)
        reader.walk(root, false);
    return mail;
}

// Copies the entries in the order in which walk found them; a mail with inline images alone gives
// an empty list.
QList<QebMailAttachment> QebMail::fileAttachments() const
{
    QList<QebMailAttachment> files;
    for (const QebMailAttachment &attachment : m_attachments) {
        if (!attachment.isInline)
            files.append(attachment);
    }
    return files;
}

} // namespace platform
