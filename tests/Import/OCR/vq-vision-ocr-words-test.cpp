/*
 * Checks how recognised lines are turned into the word items of a page, using lines made by hand,
 * so that no engine or model is involved. line() gives each word its range in the text and its
 * pixel box, and vqVisionOCRItems() turns a list of lines into one flat list of items in the same
 * order. Boxes are multiplied by a scale for each direction, and a word that is not the last of
 * its line loses half of its average character width.
 */
#include "Import/OCR/vq-vision-ocr-words.h"
#include "found-page-test-tools.h"

#include <gtest/gtest.h>

namespace {

using Word = platform::RecognizedText::Word;

// A line whose words stand where the engine would box them: each word of `text` (split at
// blanks) gets the next of `boxes`.
platform::RecognizedText line(const QString &text, const QList<QRect> &boxes,
                              double confidence = 0.8)
{
    platform::RecognizedText result;
    result.string = text;
    result.confidence = confidence;
    qsizetype start = 0;
    // `start` runs on through the text, so a repeated word gets a range of its own. "Total 12,50"
    // gives the ranges {0, 5} and {6, 5}. There must not be more boxes than words, or the search
    // for the next word would run past the end.
    for (const QRect &box : boxes) {
        while (text.at(start) == u' ')
            ++start;
        qsizetype end = text.indexOf(u' ', start);
        if (end < 0)
            end = text.size();
        result.words.append({start, end - start, box});
        start = end;
    }
    return result;
}

TEST(VqVisionOCRWords, NarrowsAllButTheLastWordAndScalesToPoints)
{
    // Different scales for x and y reveal a mix-up of the two. The first box becomes 10, 2.5, 50,
    // 7.5 and then loses 5 of its width.
    const auto items = vqVisionOCRItems(
        {line(QStringLiteral("Total 12,50"), {QRect(20, 10, 100, 30), QRect(140, 10, 50, 30)}),
         line(QStringLiteral("Net"), {QRect(20, 60, 60, 30)}, 0.5)},
        QSizeF(0.5, 0.25));

    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].text, QStringLiteral("Total"));
    // 50 points wide, less half of the average of its 5 characters.
    EXPECT_EQ(rectOf(items[0]), QRectF(10, 2.5, 50 - 0.5 * 10, 7.5));
    EXPECT_EQ(items[1].text, QStringLiteral("12,50"));
    EXPECT_EQ(rectOf(items[1]), QRectF(70, 2.5, 25, 7.5));
    EXPECT_EQ(items[0].cf, 0.8);
    EXPECT_EQ(items[1].cf, 0.8);
    EXPECT_EQ(items[2].text, QStringLiteral("Net"));
    // The only word of a line is also its last, so its full 60 * 0.5 = 30 points remain.
    EXPECT_EQ(rectOf(items[2]), QRectF(10, 15, 30, 7.5));
    EXPECT_EQ(items[2].cf, 0.5);
    for (const SmartFoundItem &item : items) {
        EXPECT_FALSE(item.font);
        EXPECT_FALSE(item.bl);
    }
}

TEST(VqVisionOCRWords, RepeatedWordsKeepTheirOwnBoxes)
{
    const auto items = vqVisionOCRItems(
        {line(QStringLiteral("Total  Total"), {QRect(0, 0, 40, 10), QRect(60, 0, 40, 10)})},
        QSizeF(1, 1));

    ASSERT_EQ(items.size(), 2);
    // 40 points for 5 characters are 8 each, so 36 remain.
    EXPECT_EQ(rectOf(items[0]), QRectF(0, 0, 40 - 0.5 * 8, 10));
    EXPECT_EQ(rectOf(items[1]), QRectF(60, 0, 40, 10));
}

TEST(VqVisionOCRWords, CountsCharactersNotCodeUnits)
{
    // "€😀x" is three characters in four UTF-16 units; the emoji word ends the line.
    const auto items = vqVisionOCRItems(
        {line(QStringLiteral("€😀x 😀"), {QRect(0, 0, 30, 10), QRect(40, 0, 10, 10)})}, QSizeF(1, 1));

    ASSERT_EQ(items.size(), 2);
    // 30 / 3 = 10 for each character leaves 25; counting the 4 units would leave 26.25.
    EXPECT_EQ(rectOf(items[0]).width(), 30 - 0.5 * 10);
    EXPECT_EQ(items[1].text, QStringLiteral("😀"));
    EXPECT_EQ(rectOf(items[1]).width(), 10);
}

TEST(VqVisionOCRWords, LeavesOutWordsWithoutABox)
{
    // line() gives the single box to "Pay"; the range is then moved on to "now", which leaves
    // "Pay" without one.
    platform::RecognizedText unboxed = line(QStringLiteral("Pay now"), {QRect(50, 0, 30, 10)});
    unboxed.words[0].start = 4; // only "now" has a box
    unboxed.words[0].length = 3;

    // The second line has no words and adds no item.
    const auto items = vqVisionOCRItems({unboxed, platform::RecognizedText()}, QSizeF(1, 1));

    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].text, QStringLiteral("now"));
    EXPECT_EQ(rectOf(items[0]), QRectF(50, 0, 30, 10));
}

} // namespace
