// Transaction files come from other machines: whatever their bytes, the parser answers a
// description or throws one of its errors, in both modes, never crashes or hangs.
#include "Database/Sync/transaction-file.h"

#include <cstddef>
#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const auto parsing : {SyncTransactionParsing::strict, SyncTransactionParsing::lenient}) {
        try {
            (void)transactionParse(bytes, parsing);
        } catch (const std::exception &) { }
    }
    return 0;
}
