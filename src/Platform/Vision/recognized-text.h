#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <optional>

namespace platform {

// One recognised line of text: its words joined by single spaces, the engine's confidence in
// the line, and where each word stands.
struct RecognizedText
{
    struct Word
    {
        qsizetype start = 0; // UTF-16 range of the word in `string`
        qsizetype length = 0;
        QRect box; // pixels of the recognised bitmap, origin top left
    };

    QString string;
    double confidence = 0; // 0 to 1
    QList<Word> words;

    // The union of the boxes of the words that the range [start, start + length) overlaps;
    // none when it overlaps none.
    std::optional<QRect> boundingBox(qsizetype start, qsizetype length) const;
};

} // namespace platform
