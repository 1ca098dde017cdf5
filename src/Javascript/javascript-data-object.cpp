// The data object through which a script reads registered bytes (JavascriptApi).
#include "Javascript/data-registry.h"
#include "Javascript/javascript-api.h"

#include <cmath>
#include <limits>

namespace {
// A script number as a 64-bit integer, truncated toward zero; none for anything else and
// for numbers beyond the range.
std::optional<qint64> integerArgument(const platform::JSArguments &arguments, qsizetype index)
{
    // A missing argument gives none instead of reading past the end of the list.
    if (index >= arguments.size())
        return std::nullopt;
    const QVariant &value = arguments[index].value;
    if (value.typeId() == QMetaType::LongLong)
        return value.toLongLong();
    if (value.typeId() != QMetaType::Double)
        return std::nullopt;
    // 2.9 gives 2 and -0.5 gives 0. The range is tested before the conversion because converting a
    // double outside the integer's range is undefined in C++; -2^63 itself still fits, 2^63 does
    // not.
    const double number = std::trunc(value.toDouble());
    // 2^63 is exact as a double; every double below it converts.
    if (!std::isfinite(number) || number < -9223372036854775808.0
        || number >= 9223372036854775808.0)
        return std::nullopt;
    return qint64(number);
}

QString argumentText(const platform::JSArguments &arguments, qsizetype index)
{
    // Used for the log line only: a missing or invalid argument reads "undefined", one without a
    // text reads "null".
    if (index >= arguments.size() || !arguments[index].value.isValid())
        return QStringLiteral("undefined");
    return arguments[index].text.value_or(QStringLiteral("null"));
}
} // namespace

platform::JSValue JavascriptApi::createNativeDataObject(const QByteArray &data,
                                                        const QString &identifier)
{
    DataRegistry::shared().store(data, identifier);

    // After cleanup the object answers no chunks, even should the identifier be stored anew.
    const auto released = std::make_shared<std::atomic<bool>>(false);
    // The closure holds the identifier, not the bytes. Once the entry is removed from the
    // registry, the script gets no more chunks, even if it keeps the object.
    const platform::JSFunction getChunk {
        [identifier, released](const platform::JSArguments &arguments) -> QVariant {
            const std::optional<qint64> offset = integerArgument(arguments, 0);
            const std::optional<qint64> length = integerArgument(arguments, 1);
            // Unusable arguments and a released object are handled alike: a warning with the
            // arguments as the script gave them, and null for the script.
            if (!offset || !length || *released) {
                vqLogInvalidChunkRequest(identifier, argumentText(arguments, 0),
                                         argumentText(arguments, 1));
                return QVariant::fromValue(nullptr);
            }
            const std::optional<QByteArray> chunk
                = DataRegistry::shared().chunkBytes(identifier, *offset, *length);
            if (!chunk)
                return QVariant::fromValue(nullptr);
            // The script must go by actualLength, not by the length it asked for: with 10 bytes
            // stored, getChunk(8, 5) gives offset 8 and actualLength 2.
            return QVariantMap {
                {QStringLiteral("data"), QString::fromLatin1(chunk->toBase64())},
                {QStringLiteral("offset"), *offset},
                {QStringLiteral("actualLength"), qint64(chunk->size())},
            };
        }};
    const platform::JSFunction cleanup {
        [identifier, released](const platform::JSArguments &) -> QVariant {
            // The flag is shared with getChunk and set before the removal. A second cleanup is
            // harmless as long as the identifier has not been stored again, since removing a
            // missing entry only logs.
            released->store(true);
            DataRegistry::shared().remove(identifier);
            return {};
        }};
    // The size is fixed when the object is made and does not follow later changes in the registry.
    const QVariantMap object {
        {QStringLiteral("id"), identifier},
        {QStringLiteral("size"), qint64(data.size())},
        {QStringLiteral("getChunk"), QVariant::fromValue(getChunk)},
        {QStringLiteral("cleanup"), QVariant::fromValue(cleanup)},
    };
    return m_context->makeValue(object);
}
