/*
 * Turns an error code into a document error with localised title, reason and, where there is one,
 * recovery advice, by looking up the text keys in a table.
 */
#include "Library/document-read-error.h"

#include "Libs/Extensions/localization.h"

namespace {

struct Texts
{
    const char *reason;
    const char *recovery; // null: none
};

// By code.
constexpr Texts texts[] = {
    {"library.error.shouldNotOpen", nullptr},
    {"library.error.invalidFormat", nullptr},
    {"library.error.newerVersionRequired", "library.error.newerVersionRequired.recovery"},
    {"library.error.internalDatabase", "library.error.internalDatabase.recovery"},
    {"library.error.internalDatabaseNoRepair", "library.error.internalDatabase.recovery"},
    {"library.error.workspaceNotCreated", nullptr},
    {"library.error.libraryInUse", "library.error.libraryInUse.recovery"},
};

} // namespace

// The code is the row number, so the table must keep the order of the enum and gain a row with
// each new case. newerVersionRequired, 2, takes the third row with its recovery text;
// invalidFormat, 1, has none and passes an empty string.
DocumentReadError::DocumentReadError(Code code)
    : platform::DocumentError(
        errorDomain(), int(code), vqLocalized(QStringLiteral("library.error.title")),
        vqLocalized(QString::fromLatin1(texts[int(code)].reason)),
        texts[int(code)].recovery ? vqLocalized(QString::fromLatin1(texts[int(code)].recovery))
                                  : QString())
{ }
