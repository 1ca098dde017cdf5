// Property lists come from other machines (templates, settings, imports): whatever their bytes,
// the reader answers a value tree or throws ArchiveError, never crashes, hangs or takes all of
// memory. A tree it answers can be written in both formats, and what a written list reads
// back as reads back the same once written again (XML drops milliseconds only once).
#include "Platform/Archive/property-list.h"

#include "Platform/Archive/archive-error.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Equal trees, type by type; NaN equals NaN. Byte equality would be too strict: the writer
// need not put the objects of a binary list in one order.
bool sameTree(const QVariant &a, const QVariant &b)
{
    if (a.metaType() != b.metaType())
        return false;
    switch (a.typeId()) {
    case QMetaType::QVariantMap: {
        const QVariantMap x = a.toMap(), y = b.toMap();
        if (x.keys() != y.keys())
            return false;
        for (auto it = x.cbegin(); it != x.cend(); ++it) {
            if (!sameTree(it.value(), y.value(it.key())))
                return false;
        }
        return true;
    }
    case QMetaType::QVariantList: {
        const QVariantList x = a.toList(), y = b.toList();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i) {
            if (!sameTree(x.at(i), y.at(i)))
                return false;
        }
        return true;
    }
    case QMetaType::Double:
        return a.toDouble() == b.toDouble()
            || (std::isnan(a.toDouble()) && std::isnan(b.toDouble()));
    default:
        return a == b;
    }
}

} // namespace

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
            const QVariant once = propertyListFromData(dataFromPropertyList(value, format));
            const QVariant twice = propertyListFromData(dataFromPropertyList(once, format));
            if (!sameTree(once, twice))
                std::abort();
        } catch (const ArchiveError &) {
            // A tree the reader made holds only what the writer takes, within the same limits.
            std::abort();
        }
    }
    return 0;
}
