#pragma once

#include "Platform/Document/document-error.h"

// The errors with which opening a library fails. The code is the case's position; the texts
// are the localised ones of "library.error.title" (description), the case's reason key and,
// for some, its recovery key.
class DocumentReadError : public platform::DocumentError
{
public:
    enum class Code {
        shouldNotOpen = 0,
        invalidFormat = 1,
        newerVersionRequired = 2,
        internalDatabase = 3,
        internalDatabaseNoRepair = 4,
        workspaceNotCreated = 5,
        libraryInUse = 6, // another process on this machine kept it open too long
    };

    explicit DocumentReadError(Code code);

    Code readErrorCode() const { return Code(code()); }
    static QString errorDomain() { return QStringLiteral("Folvara.DocumentReadError"); }
};
