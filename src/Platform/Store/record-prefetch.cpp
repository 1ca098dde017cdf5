#include "Platform/Store/record-prefetch.h"

#include "Platform/Store/managed-object-model.h"
#include "Platform/Store/managed-object.h"

#include <QString>
#include <QVariant>

namespace platform {

namespace {

constexpr std::size_t cacheLine = 64;

void prefetchBytes(const void *start, std::size_t size)
{
    const auto *bytes = static_cast<const char *>(start);
    for (std::size_t offset = 0; offset < size; offset += cacheLine)
        __builtin_prefetch(bytes + offset);
}

} // namespace

void prefetchRecord(const ManagedObject &record)
{
    prefetchBytes(&record, sizeof(ManagedObject));
}

void prefetchRecordValues(const ManagedObject &record)
{
    const int count = record.entity().attributeCount();
    if (count <= 0)
        return;
    // The values are one array, in attribute order.
    prefetchBytes(&record.valueAt(0), std::size_t(count) * sizeof(QVariant));
}

void prefetchRecordTexts(const ManagedObject &record)
{
    const int count = record.entity().attributeCount();
    if (count <= 0)
        return;
    const QVariant *values = &record.valueAt(0);
    const QtPrivate::QMetaTypeInterface *text = QMetaType::fromType<QString>().iface();
    for (int i = 0; i < count; ++i) {
        const QVariant &value = values[i];
        const QVariant::Private &slot = value.data_ptr();
        if (slot.is_shared) {
            // Reading the payload's place needs its header first.
            __builtin_prefetch(slot.data.shared);
            continue;
        }
        // The type is told by its description, without the lookup of its number; should a
        // text carry another copy of that description, it is only not asked for ahead.
        if (slot.typeInterface() != text)
            continue;
        const auto &string = *static_cast<const QString *>(value.constData());
        if (!string.isEmpty())
            prefetchBytes(string.constData(), std::size_t(string.size()) * sizeof(QChar));
    }
}

} // namespace platform
