#pragma once

#include "Platform/Foundation/error.h"

namespace platform {

// A failure of a script call that is not the script's own exception (those go to the
// context's exception handler).
class JSError : public Error
{
public:
    enum class Code {
        nativeException, // a native function called by the script threw
    };

    JSError(Code code, QString message) : Error(std::move(message)), m_code(code) { }
    Code code() const noexcept { return m_code; }

private:
    Code m_code;
};

} // namespace platform
