// Keyed archives (stored templates among them) travel with a library to other devices:
// whatever their bytes, the unarchiver answers an object or throws ArchiveError and the
// template reader answers a value or nothing, never a crash, a hang or all of memory. A
// template it reads is stored again as the same text.
#include "Platform/Archive/archive-error.h"
#include "Platform/Archive/keyed-unarchiver.h"
#include "Settings/Library/Token/template-archive.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        (void)platform::unarchivedObject(bytes);
    } catch (const platform::ArchiveError &) { }

    const QVariant value = vqFolvaraDataUnserialize(QString::fromLatin1(bytes.toBase64()));
    if (!value.isValid())
        return 0;
    const QString text = vqFolvaraDataSerialize(value);
    if (!text.isEmpty() && vqFolvaraDataSerialize(vqFolvaraDataUnserialize(text)) != text)
        std::abort();
    return 0;
}
