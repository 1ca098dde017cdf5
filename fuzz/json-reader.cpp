// JSON texts come from other machines and files: whatever their bytes, the reader answers a
// value or throws VqJSONError in both syntaxes, never crashes or hangs.
#include "Libs/Extensions/json-reader.h"

#include "Libs/Extensions/json-error.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const auto syntax : {VqJSONSyntax::strict, VqJSONSyntax::lenient}) {
        try {
            (void)vqJSONParse(bytes, syntax);
        } catch (const VqJSONError &) { }
    }
    (void)vqJSONObjectFromString(QString::fromUtf8(bytes));
    return 0;
}
