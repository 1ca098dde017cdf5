#pragma once

#include "Platform/Foundation/error.h"

// The failure of a script call; message() is its text.
class JavascriptError : public platform::Error
{
public:
    enum class Code {
        error, // the call was not made or gave no value
        reject, // the script called reject; the text is the rejection reason
    };

    JavascriptError(Code code, QString message) : platform::Error(std::move(message)), m_code(code)
    { }
    Code code() const noexcept { return m_code; }

private:
    Code m_code;
};
