// Encoded pictures come from outside, embedded in PDFs or as files: whatever their bytes, the
// program gets an image or none, never a crash, a hang or all of memory.
#include "Platform/Image/image-data.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto image = platform::imageFromData(
        QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (image && !image->representations.isEmpty())
        (void)image->representations[0].constBits();
    return 0;
}
