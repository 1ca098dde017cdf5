#pragma once

#include "Platform/Foundation/error.h"

// A failure of an export: a file or package that could not be written. The message names the
// file and the cause, for the log and the user's alert.
class ExportError : public platform::Error
{
public:
    enum class Code {
        writeFailed, // a file could not be written
        copyFailed, // a stored file could not be copied
        templateMissing, // a resource that a file is built on is missing or unreadable
        archiveFailed, // a ZIP archive could not be made
        folderFailed, // a folder could not be made or found
    };

    ExportError(Code code, QString message) : platform::Error(std::move(message)), m_code(code) { }

    Code code() const noexcept { return m_code; }

private:
    Code m_code;
};
