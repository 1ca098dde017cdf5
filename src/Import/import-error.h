#pragma once

#include "Platform/Foundation/error.h"

// The named failures of one imported item. Each case's English text is also its localisation
// key; message() gives the localised text.
class ImportError : public platform::Error
{
public:
    enum class Code {
        objectNotFound,
        noPrivateMOC,
        documentCreationFailed,
        unsupportedFileType,
        emailWithoutData,
        emailProcessingFailed,
        fileHasNoContent,
        htmlConversionFailed,
        dataMissing,
        utiMissing,
        operationCancelled,
        iCloudDownloadTimeout,
        // Bad input that the cases above would name wrongly.
        fileTooLarge,
        pdfNeedsPassword,
        contentUnreadable,
        // The library's copy could not be written (a full disk, a folder gone): the source
        // stays where it is.
        assetNotStored,
    };

    explicit ImportError(Code code);
    Code code() const { return m_code; }

    // The English text of a case (the localisation key).
    static QString englishText(Code code);

private:
    Code m_code;
};
