#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace platform {

// One part of a mail message that is not its body: a file attached to it, or an image that
// the HTML body shows inline.
struct QebMailAttachment
{
    // The part's content id without its angle brackets, which the HTML refers to as "cid:...".
    std::optional<QString> contentId;
    // The decoded bytes.
    std::optional<QByteArray> data;
    // The file name the mail gives; none when it gives none or one that is not a single
    // path component (empty, ".", "..", or holding "/"), which is refused rather than repaired.
    std::optional<QString> fileName;
    // The type the part declares ("application/pdf"), lower case; where it declares only the
    // generic "application/octet-stream", the type its file name names, when that is known.
    QString mimeType;
    // The uniform type of mimeType.
    std::optional<QString> uti;
    // Shown inside the body (disposition inline, or part of the body's related parts) rather
    // than attached.
    bool isInline = false;
};

} // namespace platform
