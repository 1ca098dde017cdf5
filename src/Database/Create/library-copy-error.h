#pragma once

#include "Platform/Foundation/error.h"

// Why a copy of a library stopped. Errors of reading and writing the files (VqStorageError,
// platform::FileError, platform::CryptoError, SyncTransactionError, VqJSONError) pass through
// unchanged.
class VqLibraryCopyError : public platform::Error
{
public:
    enum class Code {
        storageMissing, // the library has no storage (or no database) to copy from
        transactionMissing, // a number is missing inside a client's chain
    };

    VqLibraryCopyError(Code code, const QString &message) : platform::Error(message), m_code(code)
    { }
    Code code() const { return m_code; }

private:
    Code m_code;
};
