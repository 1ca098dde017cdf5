/*
 * Runs real text recognition on bitmaps painted by the tests and checks the page, the error and
 * the return value that come back. textImage() draws the input, recognise() passes it to perform()
 * and gathers what the completion received in an Outcome, and the tests read that. Boxes are
 * expected in points from the top left corner, so the positions used for painting serve as the
 * expected values, with a tolerance for the engine. The recognition tests need installed models
 * for English and German. The remaining tests cover refused images, a folder without models,
 * options read from user defaults and the list of languages.
 */
#include "Import/OCR/vq-vision-ocr.h"
#include "Platform/Vision/vision-error.h"
#include "found-page-test-tools.h"
#include "support/test-environment.h"

#include <QFile>
#include <QFont>
#include <QPainter>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// What the completion received, and how often it was called.
struct Outcome
{
    // A counter rather than a flag, because the rule under test is exactly one call, for success
    // and failure alike.
    int calls = 0;
    std::optional<SmartFoundPage> page;
    std::optional<VqVisionOCRError> error;
    // What perform() itself returned. In these tests true goes with a page and false with an
    // error.
    bool returned = false;
};

// The completion writes to a local variable by reference, so this relies on perform() calling it
// before returning. The tests confirm that by finding one call directly afterwards.
Outcome recognise(const platform::Image &image, const VqVisionOCR::Options &options = {})
{
    Outcome outcome;
    outcome.returned = VqVisionOCR::perform(
        image, options,
        [&outcome](std::optional<SmartFoundPage> page, std::optional<VqVisionOCRError> error) {
            ++outcome.calls;
            outcome.page = std::move(page);
            outcome.error = std::move(error);
        });
    return outcome;
}

// Black 14-point text on a transparent 200 x 100 point bitmap of `dpi`, its first baseline 30
// points below the top.
platform::Image textImage(const QStringList &lines, int dpi = 144)
{
    // A point is 1/72 inch: 144 dpi gives a scale of 2 and a bitmap of 400 x 200 pixels, 300 dpi
    // gives about 4.17 and 833 x 417 pixels.
    const double scale = dpi / 72.0;
    const QSizeF size(200, 100);
    QImage bitmap((size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::transparent);
    QPainter painter(&bitmap);
    // With the painter scaled, the font size and all coordinates below are in points, so the text
    // keeps its place on the page at any dpi.
    painter.scale(scale, scale);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // Baselines lie at 30, 55 and 80 points; a fourth line would fall at 105, below the page.
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(QPointF(12, 30 + i * 25), lines[i]);
    painter.end();
    return {size, {bitmap}};
}

TEST(VqVisionOCR, RecognisesWordsWithBoxesInPointsFromTheTop)
{
    const Outcome outcome = recognise(textImage({QStringLiteral("Total 12,50")}));

    EXPECT_TRUE(outcome.returned);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.error);
    ASSERT_TRUE(outcome.page);
    EXPECT_EQ(outcome.page->size->toSize(), QSizeF(200, 100));
    EXPECT_FALSE(outcome.page->fonts);
    EXPECT_FALSE(outcome.page->dpi);
    // Asserted, because the two items are accessed by index below.
    ASSERT_EQ(texts(*outcome.page), QStringList({"Total", "12,50"}));

    const SmartFoundItem &total = (*outcome.page->items)[0];
    const SmartFoundItem &amount = (*outcome.page->items)[1];
    // The baseline stands 30 points below the top; the glyphs reach 10 points above it.
    EXPECT_NEAR(rectOf(total).bottom(), 30, 2);
    EXPECT_NEAR(rectOf(total).top(), 20, 3);
    EXPECT_NEAR(rectOf(total).left(), 12, 2);
    // "Total" is about 38 points wide, less half of its average character.
    EXPECT_LT(rectOf(total).width(), 36);
    EXPECT_LT(rectOf(total).right() + 4, rectOf(amount).left());
    // The last word of a line keeps its full width; only the words before it are narrowed.
    EXPECT_NEAR(rectOf(amount).width(), 39, 4);
    ASSERT_TRUE(total.cf);
    EXPECT_GT(*total.cf, 0.5);
    EXPECT_LE(*total.cf, 1);
    // The engine's confidence belongs to the line, so its words share one value.
    EXPECT_EQ(total.cf, amount.cf);
}

// Finding a word's box by searching for its text would give both words the first box, so they have
// to be told apart by their position in the line.
TEST(VqVisionOCR, RepeatedWordsGetBoxesOfTheirOwn)
{
    const Outcome outcome = recognise(textImage({QStringLiteral("Total Total")}));

    ASSERT_TRUE(outcome.page);
    ASSERT_EQ(texts(*outcome.page), QStringList({"Total", "Total"}));
    const QRectF first = rectOf((*outcome.page->items)[0]);
    const QRectF second = rectOf((*outcome.page->items)[1]);
    EXPECT_LT(first.right(), second.left());
    EXPECT_NEAR(first.top(), second.top(), 1);
}

TEST(VqVisionOCR, FastLevelKeepsBoxesInPoints)
{
    // The fast level reads a 300 dpi bitmap at a lower resolution; its boxes must still be
    // those of the full bitmap.
    const platform::Image image = textImage({QStringLiteral("Total 12,50")}, 300);
    VqVisionOCR::Options fast;
    fast.best = false;

    const Outcome accurate = recognise(image);
    const Outcome quick = recognise(image, fast);

    ASSERT_TRUE(accurate.page && quick.page);
    ASSERT_EQ(texts(*quick.page), QStringList({"Total", "12,50"}));
    ASSERT_EQ(texts(*accurate.page), texts(*quick.page));
    // Each edge is compared by itself, which catches a shift as well as a wrong size. A box left
    // in the pixels of a reduced bitmap would be off in proportion to its distance from the
    // corner.
    for (int i = 0; i < 2; ++i) {
        const QRectF a = rectOf((*accurate.page->items)[i]);
        const QRectF q = rectOf((*quick.page->items)[i]);
        EXPECT_NEAR(a.left(), q.left(), 1);
        EXPECT_NEAR(a.top(), q.top(), 1);
        EXPECT_NEAR(a.right(), q.right(), 1);
        EXPECT_NEAR(a.bottom(), q.bottom(), 1);
    }
}

TEST(VqVisionOCR, ThreadsRecogniseSideBySide)
{
    // Each thread has its own engine, set up for its own language.
    const struct
    {
        QString language;
        QString text;
    } jobs[] = {{"en-US", "Invoice"}, {"de-DE", "Größe"}, {"en-US", "Total"}, {"de-DE", "Straße"}};
    // Each thread writes to its own element only, so no lock is needed, and the lists are read
    // after the threads are joined.
    QStringList results[std::size(jobs)];
    std::vector<std::thread> threads;
    for (size_t i = 0; i < std::size(jobs); ++i) {
        // `i` is captured by value because the loop moves on while the thread runs. The rest can
        // be captured by reference, as it outlives the threads.
        threads.emplace_back([&, i] {
            VqVisionOCR::Options options;
            options.language = jobs[i].language;
            options.guessLanguage = false;
            for (int round = 0; round < 2; ++round) {
                const Outcome outcome = recognise(textImage({jobs[i].text}), options);
                // A missing page is not reported here; it leaves the list short, and the
                // comparison after the join fails.
                if (outcome.page)
                    results[i].append(texts(*outcome.page));
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (size_t i = 0; i < std::size(jobs); ++i)
        EXPECT_EQ(results[i], QStringList({jobs[i].text, jobs[i].text}));
}

TEST(VqVisionOCR, GermanReadsGermanLetters)
{
    VqVisionOCR::Options german;
    german.language = QStringLiteral("de-DE");
    german.guessLanguage = false;
    german.languageCorrection = true;

    const Outcome outcome = recognise(textImage({QStringLiteral("Größe Straße")}), german);

    ASSERT_TRUE(outcome.page);
    EXPECT_EQ(texts(*outcome.page), QStringList({"Größe", "Straße"}));
}

// Finding no text is a success: the page has its size and an item list that is present but empty.
TEST(VqVisionOCR, BlankImageGivesAnEmptyPageOfItsSize)
{
    QImage white(300, 150, QImage::Format_RGB32);
    white.fill(Qt::white);
    VqVisionOCR::Options fast;
    fast.best = false;

    const Outcome outcome = recognise({QSizeF(300, 150), {white}}, fast);

    EXPECT_TRUE(outcome.returned);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.error);
    ASSERT_TRUE(outcome.page);
    EXPECT_EQ(outcome.page->size->toSize(), QSizeF(300, 150));
    ASSERT_TRUE(outcome.page->items);
    EXPECT_TRUE(outcome.page->items->isEmpty());
}

TEST(VqVisionOCR, RefusesImagesWithoutBitmapOrSize)
{
    QImage bitmap(10, 10, QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    // Code -1 stands for an image without a usable bitmap, -2 for a size that is zero, negative or
    // infinite in one direction.
    const struct
    {
        const char *name;
        platform::Image image;
        int code;
        const char *message;
    } cases[] = {
        {"no representation", {QSizeF(10, 10), {}}, -1, "Invalid image"},
        {"null bitmap", {QSizeF(10, 10), {QImage()}}, -1, "Invalid image"},
        {"zero width", {QSizeF(0, 10), {bitmap}}, -2, "Invalid image dimensions"},
        {"negative height", {QSizeF(10, -1), {bitmap}}, -2, "Invalid image dimensions"},
        {"infinite width", {QSizeF(qInf(), 10), {bitmap}}, -2, "Invalid image dimensions"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = recognise(c.image);
        // A refusal shows twice: in the return value and in a single call of the completion with
        // an error.
        EXPECT_FALSE(outcome.returned);
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_FALSE(outcome.page);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->domain(), QStringLiteral("vqVisionOCR"));
        EXPECT_EQ(outcome.error->code(), c.code);
        EXPECT_EQ(outcome.error->message(), QString::fromLatin1(c.message));
    }
}

TEST(VqVisionOCR, MissingModelsFailOnce)
{
    const QByteArray models = qgetenv("TESSDATA_PREFIX");
    // Tesseract looks for its models in this folder, and a new one has none.
    qputenv("TESSDATA_PREFIX", QFile::encodeName(testenv::makeTempFolder()));
    Outcome outcome;
    // A thread of its own, so that no engine is already set up.
    std::thread([&outcome] { outcome = recognise(textImage({QStringLiteral("Total")})); }).join();
    // The environment belongs to the whole process, so it is restored before an assertion can end
    // the test. qgetenv() gives a null array for an unset variable, which is then removed again
    // instead of being set to an empty value.
    if (models.isNull())
        qunsetenv("TESSDATA_PREFIX");
    else
        qputenv("TESSDATA_PREFIX", models);

    EXPECT_FALSE(outcome.returned);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.page);
    ASSERT_TRUE(outcome.error);
    // This error keeps the domain of the platform layer, unlike the refusals above, which carry
    // the domain "vqVisionOCR".
    EXPECT_EQ(outcome.error->domain(), platform::VisionError::domain());
    EXPECT_EQ(outcome.error->code(), int(platform::VisionError::Code::modelUnavailable));
}

TEST(VqVisionOCR, OptionsFromUserDefaults)
{
    platform::UserDefaults defaults(testenv::makeTempFolder() + QStringLiteral("/defaults.ini"));
    // Nothing is stored yet, so these are the values used for missing keys.
    const VqVisionOCR::Options empty = VqVisionOCR::Options::fromDefaults(defaults);
    EXPECT_EQ(empty.language, QStringLiteral("en-US"));
    EXPECT_TRUE(empty.best);
    EXPECT_TRUE(empty.guessLanguage);
    EXPECT_FALSE(empty.languageCorrection);

    // Each stored value differs from the one for a missing key, so a key that is not read makes
    // the test fail.
    defaults.set(QStringLiteral("VisionLanguage"), QStringLiteral("de-DE"));
    defaults.set(QStringLiteral("VisionBest"), false);
    defaults.set(QStringLiteral("VisionGuessLanguage"), false);
    defaults.set(QStringLiteral("VisionLangCorrection"), true);
    const VqVisionOCR::Options stored = VqVisionOCR::Options::fromDefaults(defaults);
    EXPECT_EQ(stored.language, QStringLiteral("de-DE"));
    EXPECT_FALSE(stored.best);
    EXPECT_FALSE(stored.guessLanguage);
    EXPECT_TRUE(stored.languageCorrection);
}

TEST(VqVisionOCR, AvailableLanguagesNameTheInstalledModels)
{
    const QStringList languages = VqVisionOCR::availableLanguages();
    EXPECT_TRUE(languages.contains(QStringLiteral("en-US")));
    EXPECT_TRUE(languages.contains(QStringLiteral("de-DE")));
    EXPECT_EQ(languages.size(), 2); // the orientation model names no language
}

} // namespace
