/*
 * Loads a bundled file whole and asks the decoder for errors only afterwards, because malformed
 * bytes do not stop decoding; a text with even one bad sequence is dropped rather than returned
 * damaged.
 */
#include "SidebarRight/Bank/bank-resources.h"

#include "Platform/Foundation/bundle.h"

#include <QFile>
#include <QStringDecoder>

std::optional<QString> bankResourceText(QStringView name, QStringView extension)
{
    const std::optional<QString> path
        = platform::Bundle::mainBundle().pathForResource(name, extension);
    if (!path)
        return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(file.readAll());
    if (decoder.hasError())
        return std::nullopt;
    return text;
}
