#pragma once

#include "Platform/QebMail/qeb-mail-attachment.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>
#include <utility>

namespace platform {

// A parsed mail message (RFC 5322 with MIME): what it says about itself, its bodies and its
// other parts. A value; safe to use on any thread, and parsing may run on several at once.
class QebMail
{
public:
    // Parses the bytes of a message (an ".eml" file, or the message inside an ".emlx" file,
    // which a line with its length precedes). Throws QebMailError: notAMessage for
    // bytes without mail headers, brokenMimeTree for a multipart without a boundary or
    // without parts, parts without headers or content, a message cut off inside its parts, or
    // parts nested beyond reason. A message of one part that ends early (headers without the
    // blank line after them) loses nothing and is read. Blank lines and a UTF-8 byte order
    // mark before the headers are skipped.
    static QebMail fromData(const QByteArray &data);

    // The decoded subject; none without one.
    const std::optional<QString> &subject() const { return m_subject; }
    // The date of the Date header; none without a readable one.
    const std::optional<QDateTime> &date() const { return m_date; }
    // The message's address, "mid:" and its message id (RFC 2392); none without an id.
    const std::optional<QUrl> &url() const { return m_url; }
    // The first HTML and the first plain-text part that are not attachments, in UTF-8.
    const std::optional<QString> &bodyHTML() const { return m_bodyHTML; }
    const std::optional<QString> &bodyPlain() const { return m_bodyPlain; }
    // Every other part, in the order of the message.
    const QList<QebMailAttachment> &attachments() const { return m_attachments; }
    // The attached files alone: the parts that are not shown inside the body.
    QList<QebMailAttachment> fileAttachments() const;
    // The header lines a reader sees above the text, in this order and where present: "From",
    // "To", "Cc", "Date" and "Subject", each with its decoded value.
    const QList<std::pair<QString, QString>> &headerBlock() const { return m_headerBlock; }

private:
    friend class QebMailParser;

    std::optional<QString> m_subject;
    std::optional<QDateTime> m_date;
    std::optional<QUrl> m_url;
    std::optional<QString> m_bodyHTML;
    std::optional<QString> m_bodyPlain;
    QList<QebMailAttachment> m_attachments;
    QList<std::pair<QString, QString>> m_headerBlock;
};

} // namespace platform
