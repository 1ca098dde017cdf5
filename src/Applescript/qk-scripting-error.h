#pragma once

#include "Platform/Foundation/error.h"

// A scripting command refused its arguments: the entity or an attribute it names is not one it
// may read. The message says which, for the script's result text.
class QKScriptingError : public platform::Error
{
public:
    enum class Code { unknownEntity = 1, unknownAttribute };
    QKScriptingError(Code code, const QString &message) : platform::Error(message), m_code(code) { }
    Code code() const { return m_code; }

private:
    Code m_code;
};
