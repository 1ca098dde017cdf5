#pragma once

#include "Platform/Foundation/error.h"

namespace platform {

// A failure of the file layer. systemError() is the errno value behind it, 0 when there is
// none.
class FileError : public Error
{
public:
    enum class Code {
        folderCreationFailed,
        bookmarkCreationFailed,
        bookmarkResolutionFailed,
        readFailed, // a file could not be opened or read
        linkRefused, // a symbolic link where none may be followed
        writeFailed, // a file could not be written or put in place
        attributesFailed, // an item's attributes (size, type) could not be read
        listingFailed, // a folder's entries could not be read
        watchFailed, // a folder could not be watched for changes
        trashFailed, // an item could not be moved to the trash
    };

    FileError(Code code, QString message, int systemError = 0)
        : Error(std::move(message)), m_code(code), m_systemError(systemError)
    { }

    Code code() const noexcept { return m_code; }
    int systemError() const noexcept { return m_systemError; }

private:
    Code m_code;
    int m_systemError;
};

} // namespace platform
