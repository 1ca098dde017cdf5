// Property lists come from other machines (templates, settings, imports): whatever their bytes,
// the reader answers a value tree or throws ArchiveError, never crashes, hangs or takes all of
// memory. A tree it answers can be written in both formats, and reading a written list and
// writing it again gives the same bytes.
#include "Platform/Archive/property-list.h"

#include "Platform/Archive/archive-error.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace platform;
    QVariant value;
    try {
        value = propertyListFromData(
            QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    } catch (const ArchiveError &) {
        return 0;
    }
    for (const auto format : {PropertyListFormat::binary, PropertyListFormat::xml}) {
        try {
            const QByteArray written = dataFromPropertyList(value, format);
            if (dataFromPropertyList(propertyListFromData(written), format) != written)
                std::abort();
        } catch (const ArchiveError &) {
            // A tree the reader made holds only what the writer takes, within the same limits.
            std::abort();
        }
    }
    return 0;
}
