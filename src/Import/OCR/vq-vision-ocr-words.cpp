/*
 * Cuts recognised lines into words and gives each word a box in points. A shared pattern finds the
 * words, and the line itself supplies the pixel box for each character range.
 */
#include "Import/OCR/vq-vision-ocr-words.h"

#include "Libs/Extensions/character-count.h"
#include "Libs/LoggingCommon/logger.h"

#include <QRegularExpression>

namespace {

// Compiled once for the process; none when compiling failed.
const QRegularExpression *wordPattern()
{
    // The static is initialised once, even with several threads calling. A failed compile is
    // remembered as null, so it is not tried again.
    static const QRegularExpression *const pattern = []() -> const QRegularExpression * {
        static const QRegularExpression compiled(QStringLiteral("\\S+"));
        if (!compiled.isValid()) {
            vqLog().warning(QStringLiteral("Apple Vision OCR: Failed to compile regex: ")
                            + compiled.errorString());
            return nullptr;
        }
        return &compiled;
    }();
    return pattern;
}

} // namespace

QList<SmartFoundItem> vqVisionOCRItems(const QList<platform::RecognizedText> &lines,
                                       const QSizeF &pointsPerPixel)
{
    QList<SmartFoundItem> items;
    for (const platform::RecognizedText &line : lines) {
        if (line.string.isEmpty())
            continue;
        const QRegularExpression *pattern = wordPattern();
        if (!pattern) {
            vqLog().warning(QStringLiteral("Apple Vision OCR: Regex not available"));
            continue;
        }
        auto matches = pattern->globalMatch(line.string);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            const QString word = match.captured();
            if (word.isEmpty())
                continue;
            // The range is given in the string's own character offsets, as the match reports them.
            // A word for which the line has no box is left out.
            const auto pixels = line.boundingBox(match.capturedStart(), match.capturedLength());
            if (!pixels)
                continue;
            SmartFoundBox box;
            box.x = pixels->x() * pointsPerPixel.width();
            box.y = pixels->y() * pointsPerPixel.height();
            box.w = pixels->width() * pointsPerPixel.width();
            box.h = pixels->height() * pointsPerPixel.height();
            // A word that ends before its line does is followed by a blank. With 4 characters and
            // a width of 40 points, the average is 10, so the box shrinks by 5 to 35. Only the
            // right edge moves.
            if (match.capturedEnd() != line.string.size() && *box.w > 0)
                *box.w -= 0.5 * (*box.w / double(vqCharacterCount(word)));
            SmartFoundItem item(word, box);
            item.cf = line.confidence;
            items.append(item);
        }
    }
    return items;
}
