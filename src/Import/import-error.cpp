/*
 * Turns a failure code into the message an import error carries. The constructor looks up the
 * code's English text in a fixed table, uses it as the localisation key and hands the localised
 * result to the base class, while the code itself stays available for callers that branch on it.
 */
#include "Import/import-error.h"

#include "Libs/Extensions/localization.h"

#include <array>
#include <utility>

namespace {

// The size is written out, so a further row needs the count raised or the table does not compile.
// Editing a text also changes its localisation key, so the translations have to change with it.
constexpr std::array<std::pair<ImportError::Code, const char *>, 16> texts {{
    {ImportError::Code::objectNotFound, "Did not find object to update."},
    {ImportError::Code::noPrivateMOC, "Private MOC not found"},
    {ImportError::Code::documentCreationFailed, "Could not create document schema"},
    {ImportError::Code::unsupportedFileType, "Unsupported file type"},
    {ImportError::Code::emailWithoutData, "Email without data"},
    {ImportError::Code::emailProcessingFailed,
     "Email has not been handled due to internal error. Please contact support for help."},
    {ImportError::Code::fileHasNoContent, "File has no content"},
    {ImportError::Code::htmlConversionFailed, "HTML to PDF conversion did fail"},
    {ImportError::Code::dataMissing, "Data missing"},
    {ImportError::Code::utiMissing, "UTI missing"},
    {ImportError::Code::operationCancelled, "Operation was cancelled"},
    {ImportError::Code::iCloudDownloadTimeout, "iCloud download timeout"},
    {ImportError::Code::fileTooLarge, "The file is too large to import"},
    {ImportError::Code::pdfNeedsPassword, "The PDF is protected by a password"},
    {ImportError::Code::contentUnreadable, "The file is damaged and cannot be read"},
    {ImportError::Code::assetNotStored, "The file could not be stored in the library"},
}};

} // namespace

QString ImportError::englishText(Code code)
{
    for (const auto &[each, text] : texts) {
        if (each == code)
            return QString::fromUtf8(text);
    }
    // Reached only by a code without a row, which then gets an empty message.
    return {};
}

ImportError::ImportError(Code code) : platform::Error(vqLocalized(englishText(code))), m_code(code)
{ }
