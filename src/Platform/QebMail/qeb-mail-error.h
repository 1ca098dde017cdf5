#pragma once

#include "Platform/Foundation/error.h"

namespace platform {

// A mail message that cannot be read. The message names what is wrong with it.
class QebMailError : public Error
{
public:
    enum class Code {
        notAMessage, // the bytes hold no mail headers
        brokenMimeTree, // the parts cannot be told apart, or some are missing or cut off
    };

    QebMailError(Code code, QString message) : Error(std::move(message)), m_code(code) { }

    Code code() const noexcept { return m_code; }

private:
    Code m_code;
};

} // namespace platform
