#pragma once

#include "Platform/Foundation/error.h"

#include <QString>
#include <exception>

// Refusals of the database manager (VqCoreDataManager).
class VqCoreDataError : public platform::Error
{
public:
    enum class Code {
        managerClosed, // the library is closing: no new work on its database
    };

    // The message is the case's name, which is how the log lines describe the error.
    explicit VqCoreDataError(Code code)
        : platform::Error(QLatin1String(codeName(code))), m_code(code)
    { }
    Code code() const { return m_code; }

    static const char *codeName(Code code)
    {
        switch (code) {
        case Code::managerClosed:
            return "managerClosed";
        }
        return "unknown";
    }

private:
    Code m_code;
};

// What the database helpers append to their log lines. The short form is the error's message;
// the full form adds the case of a store error ("… (StoreError.mergeConflict)").
QString vqErrorLocalizedDescription(const std::exception &error);
QString vqErrorFullDescription(const std::exception &error);
