#pragma once

#include "Platform/QebMail/qeb-mail.h"

#include <QString>
#include <optional>

// A mail message as one self-contained HTML page for printing to PDF: a block with its From,
// To, Cc, Date and Subject lines, then its HTML body with the images it refers to embedded
// as data, or else its plain-text body as a page that shows the text literally. A message
// without either body shows the page of a message it forwards, else another text part as
// text, else a list of the parts it carries. None only for a message with no header lines and
// no parts at all. Header values are escaped; the page needs no scripts, files or remote loads
// to show what the mail holds.
std::optional<QString> emailHTMLForPDF(const platform::QebMail &message);

// The HTML with every "cid:" reference to an attachment (by content id, by file name, or by
// file name without extension; content ids win) replaced by a data URL of its bytes, while the
// data URLs taken in stay within 32 Mi characters: the references beyond that are left as they
// stand, with a warning in the log.
QString inlineCIDAttachments(const QString &html, const platform::QebMail &message);

// The attachment's MIME type: the preferred one of its uniform type, else the one its file
// name extension names among the image and PDF types, else "application/octet-stream".
QString mimeType(const platform::QebMailAttachment &attachment);

// The HTML with the print style sheet in its head (a head and body are made where missing).
QString injectPrintStyle(const QString &html);

// The plain text as a page that shows it literally, its line breaks kept.
QString plainTextToHTML(const QString &text);
