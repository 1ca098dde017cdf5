#pragma once

#include "Platform/Foundation/error.h"

// Thrown where a failure has no error type of its own (file and path functions, set-up code).
class VqThrowException : public platform::Error
{
public:
    enum class Code { error };

    explicit VqThrowException(const QString &message) : platform::Error(message) { }
    Code code() const { return Code::error; }
};
