#pragma once

#include "Platform/Foundation/error.h"

namespace platform {

// A failure of the text-recognition engine, with the engine's reason in the message.
class VisionError : public Error
{
public:
    // Positive like the codes of the platform's own errors, so that they never meet the
    // negative codes that callers give their own checks.
    enum class Code {
        modelUnavailable = 1, // no recognition model could be loaded for the languages
        invalidImage = 2, // the bitmap could not be handed to the engine
        recognitionFailed = 3, // the engine could not recognise the page
    };

    VisionError(Code code, QString message) : Error(std::move(message)), m_code(code) { }

    // The error domain under which callers report these errors.
    static QString domain() { return QStringLiteral("VisionError"); }

    Code code() const noexcept { return m_code; }

private:
    Code m_code;
};

} // namespace platform
