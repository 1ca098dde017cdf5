#pragma once

#include "Platform/Foundation/error.h"

// Why the bytes of a transaction are not a transaction. The message is the case name, which is
// what callers write into their log lines.
class SyncTransactionError : public platform::Error
{
public:
    enum class Code {
        invalidChecksum, // the change lines do not have the checksum "c" of the header
        invalidHeader, // no header line, or one that is no header record
        dataCorruption, // the change lines do not have the length "s" of the header
        missingData, // no bytes at all
    };

    explicit SyncTransactionError(Code code) : platform::Error(codeName(code)), m_code(code) { }

    Code code() const { return m_code; }

    static QString codeName(Code code)
    {
        switch (code) {
        case Code::invalidChecksum:
            return QStringLiteral("invalidChecksum");
        case Code::invalidHeader:
            return QStringLiteral("invalidHeader");
        case Code::dataCorruption:
            return QStringLiteral("dataCorruption");
        case Code::missingData:
            return QStringLiteral("missingData");
        }
        return {};
    }

private:
    Code m_code;
};
