#pragma once

#include <QByteArray>
#include <QtEndian>
#include <utility>

// Editing the boxes of JP2 files in tests, for the boxes that OpenJPEG does not write.
namespace jp2test {

// The range [content, end) of the first box of `type` among the boxes of `bytes` from `from`;
// -1 and -1 when there is none.
inline std::pair<qsizetype, qsizetype> box(const QByteArray &bytes, const char *type,
                                           qsizetype from = 0)
{
    for (qsizetype at = from; at + 8 <= bytes.size();) {
        const auto length = qsizetype(qFromBigEndian<quint32>(bytes.constData() + at));
        if (bytes.mid(at + 4, 4) == type)
            return {at + 8, at + length};
        if (length < 8)
            break;
        at += length;
    }
    return {-1, -1};
}

// A box of `type` holding `content`.
inline QByteArray makeBox(const char *type, const QByteArray &content)
{
    QByteArray bytes(4, '\0');
    qToBigEndian<quint32>(quint32(8 + content.size()), bytes.data());
    return bytes + QByteArray(type, 4) + content;
}

// The JP2 file with `boxes` added at the end of its header box; empty without one.
inline QByteArray withHeaderBoxes(QByteArray jp2, const QByteArray &boxes)
{
    const auto [content, end] = box(jp2, "jp2h");
    if (content < 0)
        return {};
    jp2.insert(end, boxes);
    qToBigEndian<quint32>(quint32(end - content + 8 + boxes.size()), jp2.data() + content - 8);
    return jp2;
}

} // namespace jp2test
