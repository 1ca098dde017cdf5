/*
 * Leads from a range of the recognised text back to the image; ranges are half-open, so a word
 * ending where the range starts stays out.
 */
#include "Platform/Vision/recognized-text.h"

namespace platform {

std::optional<QRect> RecognizedText::boundingBox(qsizetype start, qsizetype length) const
{
    std::optional<QRect> result;
    for (const Word &word : words) {
        if (word.start >= start + length || word.start + word.length <= start)
            continue;
        result = result ? result->united(word.box) : word.box;
    }
    return result;
}

} // namespace platform
