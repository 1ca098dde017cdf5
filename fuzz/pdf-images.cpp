// Reading PDF bytes from outside and taking the pictures embedded in their pages: whatever the
// bytes, the program gets pictures, encoded bytes or an error, never a crash, a hang or all of
// memory.
#include "Libs/PDF/smart-pdf-document.h"
#include "Libs/PDF/smart-pdf-image-extraction.h"
#include "Libs/PDF/smart-pdf-page.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto document = SmartPDFDocument::fromData(
        QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!document)
        return 0;
    const auto pages = document->pages();
    for (qsizetype i = 0; i < std::min<qsizetype>(pages.size(), 8); ++i) {
        try {
            extractImages(*pages[i], [](const ExtractedPDFImage &image, const QString &) {
                (void)image.image.constBits();
            });
        } catch (const PDFReadError &) { }
    }
    return 0;
}
