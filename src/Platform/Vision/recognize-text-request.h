#pragma once

#include "Platform/Vision/recognized-text.h"

#include <QImage>
#include <QList>
#include <QStringList>
#include <optional>

namespace platform {

enum class RequestTextRecognitionLevel { accurate, fast };

// One text recognition of a bitmap, configured like the platform's request. Every thread
// keeps one engine of its own and reuses it while the languages and the language correction
// stay the same, so that requests on several threads run side by side.
struct RecognizeTextRequest
{
    // Language identifiers, the first one preferred. One without a model is replaced by
    // English, with a warning.
    QStringList recognitionLanguages {QStringLiteral("en-US")};
    // Also tries the languages of every other installed model.
    bool automaticallyDetectsLanguage = false;
    RequestTextRecognitionLevel recognitionLevel = RequestTextRecognitionLevel::accurate;
    // Lets the engine's word lists steer the reading of each word.
    bool usesLanguageCorrection = true;
    // Pixels per inch of the bitmap; 0 when unknown.
    int imageResolution = 0;

    // The names of the models the engine is set up with, the preferred one first.
    QStringList recognitionModels() const;

    // Recognises the bitmap on the calling thread and answers its lines in reading order, or
    // none when the engine gave no result. Throws VisionError.
    std::optional<QList<RecognizedText>> perform(const QImage &bitmap) const;

    // The identifiers of the languages of the installed models.
    static QStringList supportedRecognitionLanguages();

    // Sets what the engine's parallel runtime reads from the environment: one thread per
    // recognition (OMP_THREAD_LIMIT=1), since the recognitions run on workers of ours. Call it
    // first in main(), before any thread starts: changing the environment races every thread
    // that reads it.
    static void prepareProcessEnvironment();
};

} // namespace platform
