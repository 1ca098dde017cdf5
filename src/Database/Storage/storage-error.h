#pragma once

#include "Platform/Foundation/error.h"

// A failure of the storage layer itself. File-system errors (platform::FileError), sealing
// errors (platform::CryptoError) and decoding errors (VqJSONError) pass through unchanged.
class VqStorageError : public platform::Error
{
public:
    enum class Code {
        storageNotAvailable, // the storage has no folder (its library is gone)
        fileExists,
        noData, // the info file holds no data
        writeFailed,
        pathEmpty, // a relative path without components
        missingLibrary, // the library or its folder presenter is gone
        onMainThread, // a coordinated write on the main thread, where it could block the UI
        invalidPathComponent, // a path component that could name something outside its folder
        encryptionRecordMissing, // an encrypted library's info file lost its encryption record
        unsafeKeyDerivation, // an iteration count in the info file outside the accepted range
    };

    VqStorageError(Code code, const QString &message) : platform::Error(message), m_code(code) { }
    Code code() const { return m_code; }

private:
    Code m_code;
};
