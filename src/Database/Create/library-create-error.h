#pragma once

#include "Platform/Foundation/error.h"

// Why a library could not be created at a location, before anything was written there. Errors
// of the steps themselves (platform::FileError, platform::CryptoError, VqStorageError,
// VqJSONError) pass through unchanged.
class VqLibraryCreateError : public platform::Error
{
public:
    enum class Code {
        notAFileUrl,
        notAFolder, // a file, not a folder, is at the location
        holdsLibrary, // the folder already holds a library, which is never written over
        unwritableFolder, // the folder that would hold the library takes no new files
    };

    VqLibraryCreateError(Code code, const QString &message) : platform::Error(message), m_code(code)
    { }
    Code code() const { return m_code; }

private:
    Code m_code;
};
