#include "Platform/Vision/recognize-text-request.h"

#include "Platform/Foundation/qeb-log.h"
#include "Platform/Vision/recognition-languages.h"
#include "Platform/Vision/vision-error.h"

#include <QFile>
#include <QPainter>
#include <QScopeGuard>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <omp.h>
#include <string>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>
#include <vector>

namespace platform {

namespace {

constexpr std::uint8_t warningLevel = 3;
// Blocks from this size on are mapped on their own (see prepareProcessEnvironment()).
constexpr int largeBlockBytes = 1024 * 1024;
constexpr char fallbackModel[] = "eng";
// The fast level reads page images at no more than this resolution: the line recogniser
// scales every line to its own height anyway, so what a finer bitmap costs is the page
// analysis, not accuracy on ordinary print.
constexpr int fastResolution = 150;

struct Engine
{
    tesseract::TessBaseAPI api;
    std::string configuration; // what `api` was set up with; empty while it is not
};

Engine &threadEngine()
{
    thread_local Engine engine;
    if (engine.configuration.empty()) {
        // Threads are ours: one recognition per worker, none inside a recognition. The
        // runtime may have read its environment when it was loaded, before main() set it;
        // allowing no parallel region on this thread holds either way.
        omp_set_max_active_levels(0);
    }
    return engine;
}

// The engine set up for the models and correction, loaded again only when they change.
tesseract::TessBaseAPI &readyEngine(const QStringList &models, bool languageCorrection)
{
    Engine &engine = threadEngine();
    const std::string languages = models.join(u'+').toStdString();
    const std::string configuration = languages + (languageCorrection ? "/words" : "/plain");
    if (engine.configuration == configuration)
        return engine.api;

    engine.configuration.clear();
    // Word lists can only be chosen when the models are loaded.
    const char *words = languageCorrection ? "1" : "0";
    std::vector<std::string> names {"load_system_dawg", "load_freq_dawg"};
    std::vector<std::string> values {words, words};
    const QByteArray folder = QFile::encodeName(recognitionModelFolder());
    if (engine.api.Init(folder.constData(), languages.c_str(), tesseract::OEM_LSTM_ONLY, nullptr, 0,
                        &names, &values, false)
        != 0) {
        throw VisionError(VisionError::Code::modelUnavailable,
                          QStringLiteral("Cannot load the recognition models %1 from %2")
                              .arg(QString::fromStdString(languages), QString::fromUtf8(folder)));
    }
    engine.configuration = configuration;
    return engine.api;
}

// Eight-bit grey on white, which the engine reads without a copy of its own; transparent
// parts count as paper.
QImage greyBitmap(const QImage &bitmap, double scale)
{
    QImage opaque = bitmap;
    if (bitmap.hasAlphaChannel()) {
        opaque = QImage(bitmap.size(), QImage::Format_RGB32);
        opaque.fill(Qt::white);
        QPainter painter(&opaque);
        painter.drawImage(0, 0, bitmap);
    }
    QImage grey = opaque.convertToFormat(QImage::Format_Grayscale8);
    if (scale < 1) {
        grey = grey.scaled(std::max(1, int(std::lround(grey.width() * scale))),
                           std::max(1, int(std::lround(grey.height() * scale))),
                           Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return grey;
}

QString takeText(char *text)
{
    const std::unique_ptr<char[]> owner(text);
    return text ? QString::fromUtf8(text).trimmed() : QString();
}

} // namespace

QStringList RecognizeTextRequest::recognitionModels() const
{
    const QStringList installed = installedRecognitionModels();
    QStringList models;
    for (const QString &language : recognitionLanguages) {
        auto model = recognitionModelForLanguage(language);
        if (!model || !installed.contains(*model)) {
            QebLog::sharedObject().log(
                warningLevel,
                QStringLiteral("Text recognition: no model for the language \"%1\", using %2")
                    .arg(language, QLatin1String(fallbackModel)));
            model = QString::fromLatin1(fallbackModel);
        }
        if (!models.contains(*model))
            models.append(*model);
    }
    if (models.isEmpty())
        models.append(QString::fromLatin1(fallbackModel));
    if (automaticallyDetectsLanguage) {
        for (const QString &model : installed) {
            if (!models.contains(model))
                models.append(model);
        }
    }
    return models;
}

std::optional<QList<RecognizedText>> RecognizeTextRequest::perform(const QImage &bitmap) const
{
    if (bitmap.isNull())
        throw VisionError(VisionError::Code::invalidImage, QStringLiteral("The image is empty"));

    tesseract::TessBaseAPI &api = readyEngine(recognitionModels(), usesLanguageCorrection);
    const bool fast = recognitionLevel == RequestTextRecognitionLevel::fast;
    const double scale
        = fast && imageResolution > fastResolution ? double(fastResolution) / imageResolution : 1.0;
    const QImage grey = greyBitmap(bitmap, scale);
    if (grey.isNull()) {
        throw VisionError(VisionError::Code::invalidImage,
                          QStringLiteral("The image cannot be converted to grey"));
    }

    const auto clear = qScopeGuard([&api] { api.Clear(); });
    api.SetPageSegMode(tesseract::PSM_AUTO);
    // Looking for light text on dark ground reads every doubtful line a second time.
    api.SetVariable("tessedit_do_invert", fast ? "0" : "1");
    api.SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
    if (imageResolution > 0)
        api.SetSourceResolution(int(std::lround(imageResolution * scale)));
    if (api.Recognize(nullptr) != 0) {
        throw VisionError(VisionError::Code::recognitionFailed,
                          QStringLiteral("The recognition of the image failed"));
    }

    const std::unique_ptr<tesseract::ResultIterator> words(api.GetIterator());
    if (!words)
        return std::nullopt;
    QList<RecognizedText> lines;
    bool lineStarted = false;
    do {
        if (words->Empty(tesseract::RIL_WORD))
            continue;
        if (!lineStarted || words->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
            RecognizedText line;
            line.confidence
                = std::clamp(double(words->Confidence(tesseract::RIL_TEXTLINE)) / 100.0, 0.0, 1.0);
            lines.append(line);
            lineStarted = true;
        }
        const QString text = takeText(words->GetUTF8Text(tesseract::RIL_WORD));
        int left = 0, top = 0, right = 0, bottom = 0;
        if (text.isEmpty()
            || !words->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom))
            continue;
        RecognizedText &line = lines.last();
        if (!line.string.isEmpty())
            line.string.append(u' ');
        const QRect box(int(std::lround(left / scale)), int(std::lround(top / scale)),
                        int(std::lround((right - left) / scale)),
                        int(std::lround((bottom - top) / scale)));
        line.words.append({line.string.size(), text.size(), box});
        line.string.append(text);
    } while (words->Next(tesseract::RIL_WORD));

    lines.removeIf([](const RecognizedText &line) { return line.string.isEmpty(); });
    return lines;
}

QStringList RecognizeTextRequest::supportedRecognitionLanguages()
{
    QStringList result;
    for (const QString &model : installedRecognitionModels()) {
        const auto language = languageForRecognitionModel(model);
        if (language && !result.contains(*language))
            result.append(*language);
    }
    return result;
}

void RecognizeTextRequest::prepareProcessEnvironment()
{
    setenv("OMP_THREAD_LIMIT", "1", 1);
    // A page in recognition holds bitmaps of several megabytes. Left to itself, the allocator
    // raises its threshold for mapping large blocks after the first is freed and then serves
    // them from its per-thread heaps, which keep what a finished page freed: a batch's memory
    // would grow with its pages rather than with the pages in flight. A fixed threshold maps
    // each large block and gives it back when it is freed.
    mallopt(M_MMAP_THRESHOLD, largeBlockBytes);
}

} // namespace platform
