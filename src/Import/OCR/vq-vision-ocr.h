#pragma once

#include "Libs/PDF/smart-found.h"
#include "Platform/Foundation/error.h"
#include "Platform/Foundation/user-defaults.h"
#include "Platform/Image/image.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// An error of text recognition: the domain that raised it ("vqVisionOCR" for our own checks,
// the engine's otherwise) and its code.
class VqVisionOCRError : public platform::Error
{
public:
    VqVisionOCRError(QString domain, int code, QString message)
        : platform::Error(std::move(message)), m_domain(std::move(domain)), m_code(code)
    { }

    const QString &domain() const noexcept { return m_domain; }
    int code() const noexcept { return m_code; }

private:
    QString m_domain;
    int m_code;
};

// Recognises the words of one image as a found-content page (boxes in the image's points,
// origin top left). Safe to call from several threads at once; each thread keeps its own engine.
class VqVisionOCR
{
public:
    using Completion = std::function<void(std::optional<SmartFoundPage> page,
                                          std::optional<VqVisionOCRError> error)>;

    // How to recognise; the user defaults "VisionLanguage", "VisionBest", "VisionGuessLanguage"
    // and "VisionLangCorrection" hold it.
    struct Options
    {
        QString language = QStringLiteral("en-US");
        bool best = true;
        bool guessLanguage = true;
        bool languageCorrection = false;

        // A key without a value, and an empty language, give the default above.
        static Options fromDefaults(platform::UserDefaults &defaults);
    };

    // Runs on the caller's thread and calls the completion exactly once before it returns, for
    // every outcome. True when the recognition ran; false when it failed before or while
    // running. The first form reads the options from the standard user defaults at each call.
    static bool perform(const platform::Image &image, const Completion &completion);
    static bool perform(const platform::Image &image, const Options &options,
                        const Completion &completion);

    // The language identifiers the installed recognition models cover ("en-US", "de-DE", ...).
    static QStringList availableLanguages();
};
