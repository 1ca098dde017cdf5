// Reading PDF bytes from outside and taking their positioned text: whatever the bytes, the
// program gets a document or none, and text or none, never a crash or a hang.
#include "Libs/PDF/smart-found-extraction.h"
#include "Libs/PDF/smart-pdf-document.h"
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
        (void)extractFoundPage(*pages[i]);
        (void)extractFoundWords(*pages[i]);
    }
    (void)extractFoundDocument(*document, 3).toData();
    return 0;
}
