#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

// What one dragged or copied document carries: the name of the PDF it promises, where that
// file can be had (the library's asset, a temporary copy) and, on the first document of a set
// only, the set's JSON in the three generations of the own type. Stored with its writer.
struct VqPasteboardItem
{
    QString fileName;
    std::optional<QString> assetUrl;
    std::optional<QUrl> tmpFileUrl;
    std::optional<QByteArray> r1; // "com.parvello.folvara.pasteboard"
    std::optional<QByteArray> r2; // "com.parvello.folvara.pasteboard.2"
    std::optional<QByteArray> r3; // "com.parvello.folvara.pasteboard.3"

    bool operator==(const VqPasteboardItem &) const = default;
};
