/*
 * Turns a parsed mail into one HTML page, taking its HTML body, else its plain text, else what its
 * attachments offer. An HTML body passes through three steps in a fixed order: attachment
 * references become data URLs, the print style goes into the head, and the header table is
 * inserted last. The other pages are built by plainTextToHTML and get the same header insertion. A
 * forwarded message leads back into emailHTMLForPDF, so nested mails go through the same choices.
 */
#include "Import/email-html.h"

#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/ut-type.h"
#include "Platform/QebMail/qeb-mail-error.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <utility>

namespace {

// The gradient rule needs !important to beat backgrounds that elements set in their own style
// attribute, which otherwise outrank a style sheet.
const QString printStyle = QStringLiteral(
    "body { margin: 2em; font-family: -apple-system, Helvetica, Arial, sans-serif; "
    "font-size: 14px; line-height: 1.5; color: #333; }\n"
    "img { max-width: 100%; height: auto; }\n"
    "table { border-collapse: collapse; }\n"
    "pre, code { font-family: Menlo, Monaco, monospace; font-size: 12px; }\n"
    "[style*=\"linear-gradient\"] { background-image: none !important; }\n");

const QString plainTextHeader = QStringLiteral(
    "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"UTF-8\">\n<style>\n"
    "body { margin: 2em; font-family: -apple-system, Helvetica, Arial, sans-serif; "
    "font-size: 14px; line-height: 1.5; color: #333; white-space: pre-wrap; }\n"
    "</style>\n</head>\n<body>\n");

// Extensions stand in lower case because mimeType lowers the file's suffix before it compares.
const std::pair<const char *, const char *> mimeTypesByExtension[] = {
    {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"}, {"png", "image/png"},
    {"gif", "image/gif"},       {"webp", "image/webp"}, {"svg", "image/svg+xml"},
    {"bmp", "image/bmp"},       {"tiff", "image/tiff"}, {"tif", "image/tiff"},
    {"pdf", "application/pdf"},
};

QString styleElement()
{
    return QStringLiteral("<style>") + printStyle + QStringLiteral("</style>");
}

// Gives the form a reference may take inside a URL: "my photo.png" becomes "my%20photo.png", while
// the characters listed as allowed, such as the "@" of a content id, stay as they are.
QString pathEncoded(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "/!$&'()*+,;=:@"));
}

// The most characters of data URLs that one page takes in: a mail that refers to one picture
// thousands of times would otherwise grow to gigabytes.
constexpr qsizetype maxInlinedCharacters = 32 * 1024 * 1024;

// Replaces each "cid:" reference (ignoring case) by the data URL while `budget` holds it, and
// answers how many references were left as they stand because it did not.
qsizetype replaceReference(QString &html, const QString &reference, const QString &dataUrl,
                           qsizetype &budget)
{
    const QString target = QStringLiteral("cid:") + reference;
    QString result;
    // End of the part of html already carried into result. A skipped reference does not move it,
    // so its text goes over unchanged with the next piece copied.
    qsizetype copied = 0;
    qsizetype left = 0;
    // The search runs over the unchanged html while result is built apart, so positions stay valid
    // and inserted base64 is not searched.
    for (qsizetype at = html.indexOf(target, 0, Qt::CaseInsensitive); at >= 0;
         at = html.indexOf(target, at + target.size(), Qt::CaseInsensitive)) {
        if (dataUrl.size() > budget) {
            ++left;
            continue;
        }
        budget -= dataUrl.size();
        result += QStringView(html).sliced(copied, at - copied);
        result += dataUrl;
        copied = at + target.size();
    }
    if (copied > 0) {
        result += QStringView(html).sliced(copied);
        html = std::move(result);
    }
    return left;
}

// The header lines above the text, escaped; white-space is reset so that the plain-text
// page's pre-wrap does not spread the table.
QString headerBlockHTML(const platform::QebMail &message)
{
    if (message.headerBlock().isEmpty())
        return {};
    QString block
        = QStringLiteral("<div style=\"white-space: normal; margin-bottom: 1em;\"><table>");
    for (const auto &[name, value] : message.headerBlock()) {
        block += QStringLiteral("<tr><th style=\"text-align: left; padding-right: 1em; "
                                "vertical-align: top;\">")
            + name.toHtmlEscaped() + QStringLiteral(":</th><td>") + value.toHtmlEscaped()
            + QStringLiteral("</td></tr>");
    }
    return block + QStringLiteral("</table><hr></div>");
}

// Works on a copy and tries three places in turn: behind the opening body tag with whatever
// attributes it has, behind the closing head tag (7 characters, hence the offset), and in front of
// everything. An empty block leaves the page as it was.
QString insertAfterBodyTag(const QString &html, const QString &block)
{
    static const QRegularExpression bodyTag(QStringLiteral("<body[^>]*>"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (const auto match = bodyTag.match(html); match.hasMatch())
        return QString(html).insert(match.capturedEnd(), block);
    if (const qsizetype head = html.indexOf(QStringLiteral("</head>"), 0, Qt::CaseInsensitive);
        head >= 0)
        return QString(html).insert(head + 7, block);
    return block + html;
}

// A message without a body of its own: a forwarded message shows its own page, another text
// part shows as text, and otherwise the page lists what the message carries, so that nothing
// it holds passes unseen.
std::optional<QString> bodylessPage(const platform::QebMail &message, const QString &headers)
{
    // Forwarded messages are tried first. One that yields no page of its own lets the loop go on
    // to the next attachment.
    for (const platform::QebMailAttachment &attachment : message.attachments()) {
        if (attachment.mimeType != u"message/rfc822" || !attachment.data)
            continue;
        try {
            if (const auto inner = emailHTMLForPDF(platform::QebMail::fromData(*attachment.data)))
                return headers.isEmpty() ? *inner : insertAfterBodyTag(*inner, headers);
        } catch (const platform::QebMailError &) {
            // A damaged inner message is listed below like any other part.
        }
    }
    // HTML parts are passed over because plainTextToHTML would print their markup as text, and
    // blank parts so that they do not take the place of the listing.
    for (const platform::QebMailAttachment &attachment : message.attachments()) {
        if (attachment.mimeType.startsWith(u"text/") && attachment.mimeType != u"text/html"
            && attachment.data && !attachment.data->trimmed().isEmpty())
            return insertAfterBodyTag(plainTextToHTML(QString::fromUtf8(*attachment.data)),
                                      headers);
    }
    if (headers.isEmpty() && message.attachments().isEmpty())
        return std::nullopt;
    // The listing is gathered as plain text and escaped as a whole by plainTextToHTML, so file
    // names must go in unescaped; escaping them here too would show entities on the page.
    QString listing = QStringLiteral("(This message has no text.)");
    for (const platform::QebMailAttachment &attachment : message.attachments()) {
        listing += QStringLiteral("\nAttached: ")
            + attachment.fileName.value_or(QStringLiteral("(unnamed)")) + QStringLiteral(" (")
            + attachment.mimeType + u')';
    }
    return insertAfterBodyTag(plainTextToHTML(listing), headers);
}

} // namespace

std::optional<QString> emailHTMLForPDF(const platform::QebMail &message)
{
    const QString headers = headerBlockHTML(message);
    if (message.bodyHTML() && !message.bodyHTML()->isEmpty()) {
        // The header block goes in after the references are replaced, so a subject that mentions
        // "cid:logo" is shown as written.
        const QString html = injectPrintStyle(inlineCIDAttachments(*message.bodyHTML(), message));
        return headers.isEmpty() ? html : insertAfterBodyTag(html, headers);
    }
    if (message.bodyPlain() && !message.bodyPlain()->isEmpty())
        return insertAfterBodyTag(plainTextToHTML(*message.bodyPlain()), headers);
    return bodylessPage(message, headers);
}

QString inlineCIDAttachments(const QString &html, const platform::QebMail &message)
{
    QString result = html;
    // One budget serves all attachments, and each inserted copy draws on it. A picture of
    // 3,000,000 bytes makes 4,000,000 base64 characters, so its data URL fits 8 times into
    // 33,554,432 and a ninth reference is left. A smaller picture later in the list may still fit
    // into the rest.
    qsizetype budget = maxInlinedCharacters;
    qsizetype left = 0;
    for (const platform::QebMailAttachment &attachment : message.attachments()) {
        if (!attachment.data)
            continue;
        const QString dataUrl = QStringLiteral("data:") + mimeType(attachment)
            + QStringLiteral(";base64,") + QString::fromLatin1(attachment.data->toBase64());
        const auto replace = [&](const QString &reference) {
            left += replaceReference(result, reference, dataUrl, budget);
        };
        if (attachment.contentId && !attachment.contentId->isEmpty()) {
            const QString &id = *attachment.contentId;
            replace(id);
            if (const QString encoded = pathEncoded(id); encoded != id)
                replace(encoded);
        }
        if (attachment.fileName && !attachment.fileName->isEmpty()) {
            const QString &name = *attachment.fileName;
            // The full name has to go before the stem: for "photo.png", a first pass for
            // "cid:photo" would match inside "cid:photo.png" and leave ".png" hanging behind the
            // data URL.
            replace(name);
            replace(pathEncoded(name));
            const QString stem = QFileInfo(name).completeBaseName();
            if (!stem.isEmpty() && stem != name)
                replace(stem);
        }
    }
    if (left > 0) {
        vqLog().warning(QStringLiteral("E-mail: %1 references to attachments are left as they "
                                       "stand, as embedding them would pass %2 MB")
                            .arg(left)
                            .arg(maxInlinedCharacters / (1024 * 1024)));
    }
    return result;
}

// An identifier that is unknown or has no preferred type falls through to the file name, of which
// only the last extension counts: "scan.old.PDF" gives "application/pdf". The final default means
// that inlineCIDAttachments gets a type for its data URL in every case.
QString mimeType(const platform::QebMailAttachment &attachment)
{
    if (attachment.uti && !attachment.uti->isEmpty()) {
        if (const auto type = platform::UTType::fromIdentifier(*attachment.uti)) {
            if (const auto preferred = type->preferredMIMEType();
                preferred && !preferred->isEmpty())
                return *preferred;
        }
    }
    if (attachment.fileName) {
        const QString extension = QFileInfo(*attachment.fileName).suffix().toLower();
        for (const auto &[known, mime] : mimeTypesByExtension) {
            if (extension == QLatin1String(known))
                return QString::fromLatin1(mime);
        }
    }
    return QStringLiteral("application/octet-stream");
}

QString injectPrintStyle(const QString &html)
{
    const QString style = styleElement();
    if (html.contains(QStringLiteral("<head>"), Qt::CaseInsensitive))
        return QString(html).replace(QStringLiteral("<head>"), QStringLiteral("<head>") + style,
                                     Qt::CaseInsensitive);
    static const QRegularExpression headTag(QStringLiteral("<head[^>]*>"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (const auto match = headTag.match(html); match.hasMatch())
        return QString(html).insert(match.capturedEnd(), style);
    // Only the start of the body tag is matched, so its attributes stay in place behind the new
    // head.
    if (html.contains(QStringLiteral("<body"), Qt::CaseInsensitive))
        return QString(html).replace(
            QStringLiteral("<body"),
            QStringLiteral("<head>") + style + QStringLiteral("</head><body"), Qt::CaseInsensitive);
    // A fragment without head or body gets a whole page around it, which also gives
    // insertAfterBodyTag a body tag to find.
    return QStringLiteral("<html><head>") + style + QStringLiteral("</head><body>") + html
        + QStringLiteral("</body></html>");
}

QString plainTextToHTML(const QString &text)
{
    QString escaped = text;
    // The ampersand must be replaced first; done later, it would hit the ampersands that the other
    // replacements put in, and a "<" would show as its entity instead of the character.
    escaped.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"))
        .replace(u'\n', QStringLiteral("<br>\n"));
    return plainTextHeader + escaped + QStringLiteral("\n</body>\n</html>");
}
