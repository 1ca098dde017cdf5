/*
 * Runs text recognition on the first usable bitmap of an image and delivers the words as a page
 * measured in points. The options come from the caller or from the user defaults, the request does
 * the recognising, and the word splitter turns its lines into items. The work is synchronous: each
 * path through perform calls the completion before returning.
 */
#include "Import/OCR/vq-vision-ocr.h"

#include "Import/OCR/vq-vision-ocr-words.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/app-storage.h"
#include "Platform/Vision/recognize-text-request.h"
#include "Platform/Vision/vision-error.h"
#include "Settings/UserDefaults/user-defaults-shared.h"

#include <cmath>

namespace {

const QString errorDomain = QStringLiteral("vqVisionOCR");
constexpr double pointsPerInch = 72;

// The result points into the image's own list, so it is usable only while the image lives
// unchanged. Null when the image has no bitmap with content.
const QImage *firstBitmap(const platform::Image &image)
{
    for (const QImage &representation : image.representations) {
        if (!representation.isNull())
            return &representation;
    }
    return nullptr;
}

platform::RecognizeTextRequest requestFor(const VqVisionOCR::Options &options, const QImage &bitmap,
                                          const QSizeF &size)
{
    platform::RecognizeTextRequest request;
    request.recognitionLanguages = {options.language};
    request.automaticallyDetectsLanguage = options.guessLanguage;
    request.recognitionLevel = options.best ? platform::RequestTextRecognitionLevel::accurate
                                            : platform::RequestTextRecognitionLevel::fast;
    request.usesLanguageCorrection = options.languageCorrection;
    // Resolution is pixels per inch, taken from the width alone: 2550 pixels over 612 points is
    // 2550 / 612 * 72 = 300. The caller must have ruled out a zero width.
    request.imageResolution = int(std::lround(bitmap.width() / size.width() * pointsPerInch));
    return request;
}

} // namespace

VqVisionOCR::Options VqVisionOCR::Options::fromDefaults(platform::UserDefaults &defaults)
{
    // A default-built Options supplies the fallbacks, so the defaults are written down only in the
    // struct.
    const Options fallback;
    Options options;
    options.language
        = platform::AppStorage<QString>(DefaultsKey::visionLanguage, fallback.language, defaults)
              .value();
    // A stored but empty language counts as a value for the storage, so it needs its own check.
    if (options.language.isEmpty())
        options.language = fallback.language;
    options.best
        = platform::AppStorage<bool>(DefaultsKey::visionBest, fallback.best, defaults).value();
    options.guessLanguage = platform::AppStorage<bool>(DefaultsKey::visionGuessLanguage,
                                                       fallback.guessLanguage, defaults)
                                .value();
    options.languageCorrection = platform::AppStorage<bool>(DefaultsKey::visionLangCorrection,
                                                            fallback.languageCorrection, defaults)
                                     .value();
    return options;
}

bool VqVisionOCR::perform(const platform::Image &image, const Completion &completion)
{
    return perform(image, Options::fromDefaults(platform::UserDefaults::standard()), completion);
}

bool VqVisionOCR::perform(const platform::Image &image, const Options &options,
                          const Completion &completion)
{
    vqLog().info(QStringLiteral("Apple Vision OCR: start"));

    const QImage *bitmap = firstBitmap(image);
    if (!bitmap) {
        vqLog().warning(QStringLiteral("Apple Vision OCR: Failed to get CGImage from NSImage"));
        completion(std::nullopt,
                   VqVisionOCRError(errorDomain, -1, QStringLiteral("Invalid image")));
        return false;
    }
    // The size is in points and may differ from the bitmap's pixel size. It is a divisor in
    // requestFor and a factor for the boxes, hence the check before either is used.
    const QSizeF size = image.size;
    // Not finite counts as not above 0: no box could be measured in such units.
    if (!platform::hasFiniteArea(size)) {
        vqLog().warning(QStringLiteral("Apple Vision OCR: Invalid image dimensions"));
        completion(std::nullopt,
                   VqVisionOCRError(errorDomain, -2, QStringLiteral("Invalid image dimensions")));
        return false;
    }

    std::optional<QList<platform::RecognizedText>> lines;
    try {
        // Only a VisionError is turned into a failed completion; an exception of another type
        // passes on to the caller.
        lines = requestFor(options, *bitmap, size).perform(*bitmap);
    } catch (const platform::VisionError &error) {
        vqLog().warning(QStringLiteral("Apple Vision OCR error after perform ") + error.message());
        completion(
            std::nullopt,
            VqVisionOCRError(platform::VisionError::domain(), int(error.code()), error.message()));
        return false;
    }

    SmartFoundPage page;
    page.size = SmartFoundSize(size.width(), size.height());
    // The list is set even when nothing is recognised, so a page without text counts as a success
    // with zero items, not as an error.
    page.items = QList<SmartFoundItem>();
    if (!lines) {
        vqLog().warning(QStringLiteral("Apple Vision OCR: No text observations found"));
    } else {
        // The factors are points per pixel for each axis: 612 points over 2550 pixels gives 0.24,
        // so a box at x = 1000 pixels lands at 240 points.
        page.items = vqVisionOCRItems(
            *lines, QSizeF(size.width() / bitmap->width(), size.height() / bitmap->height()));
        vqLog().info(
            QStringLiteral("Apple Vision OCR: found items.length = %1").arg(page.items->size()));
    }
    completion(page, std::nullopt);
    vqLog().info(QStringLiteral("Apple Vision OCR: end"));
    return true;
}

QStringList VqVisionOCR::availableLanguages()
{
    return platform::RecognizeTextRequest::supportedRecognitionLanguages();
}
