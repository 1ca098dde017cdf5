#include "Database/Assets/asset-url.h"

#include "Libs/Extensions/path-component.h"
#include "Libs/Extensions/url-query.h"
#include "Libs/LoggingCommon/logger.h"

#include <QUrl>
#include <algorithm>
#include <charconv>

namespace {

QString encoded(const QString &text)
{
    // Qt's default set of unencoded characters is exactly the 66 of the asset URL.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString assetUrl(const QString &clientId, qint64 index, const QString &name, const QString &type,
                 qint64 size, const QString &checksum)
{
    return QStringLiteral("asset:///") + encoded(clientId) + QLatin1Char('/')
        + QString::number(index) + QLatin1Char('/') + encoded(name) + QStringLiteral("?t=")
        + encoded(type) + QStringLiteral("&s=") + QString::number(size) + QStringLiteral("&d=")
        + encoded(checksum);
}

// An optional sign, then one or more digits and nothing else, within 64 bits.
std::optional<qint64> decimalInteger(const QString &text)
{
    const QByteArray latin = text.toLatin1(); // other characters become "?", which is no digit
    const char *begin = latin.constData();
    const char *end = begin + latin.size();
    const char *digits = begin;
    if (digits != end && (*digits == '+' || *digits == '-'))
        ++digits;
    if (digits == end || !std::all_of(digits, end, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    if (*begin == '+')
        ++begin; // from_chars takes "-" only
    qint64 value = 0;
    const auto result = std::from_chars(begin, end, value);
    if (result.ec != std::errc() || result.ptr != end)
        return std::nullopt;
    return value;
}

// The scheme as written: the URL parser folds it to lower case, but "ASSET" is not "asset".
QString writtenScheme(const QString &text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon <= 0 || !text.at(0).isLetter() || text.at(0).unicode() > 0x7f)
        return {};
    for (qsizetype i = 1; i < colon; ++i) {
        const char16_t c = text.at(i).unicode();
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
            || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!allowed)
            return {};
    }
    return text.left(colon);
}

QStringList pathSegments(QString path)
{
    // Four slashes after the scheme leave a path that starts with two: its first two
    // segments are dropped, as stored URLs of that shape have always been read.
    if (path.startsWith(QStringLiteral("//"))) {
        const QStringList parts = path.split(QLatin1Char('/'));
        path = QLatin1Char('/') + parts.mid(2).join(QLatin1Char('/'));
    }
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// Logged in the name of the parser, which calls it.
std::nullopt_t refuse(const QString &message,
                      std::source_location at = std::source_location::current())
{
    vqLog().log(VqLogLevel_warning, message, {}, at);
    return std::nullopt;
}

} // namespace

const QByteArray &assetUrlAllowedCharacters()
{
    static const QByteArray characters(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");
    return characters;
}

QString assetUrlFromAssetInfo(const AssetInfo &info)
{
    return assetUrl(info.clientId, info.index, info.name, info.type, info.size, info.checksum);
}

QString assetUrlFromAssetContent(const AssetContent &content, const QString &clientId, qint64 index)
{
    return assetUrl(clientId, index, content.name, content.type, content.size, content.checksum);
}

QString assetFileNameStem(const AssetInfo &info)
{
    const qsizetype slash = info.name.lastIndexOf(QLatin1Char('/'));
    QString stem = info.name.mid(slash + 1);
    stem.replace(QChar(0), QLatin1Char('_'));
    if (!vqIsSafePathComponent(stem))
        return QString::number(info.index);
    return stem;
}

std::optional<AssetInfo> assetInfoFromAssetUrl(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    const QUrl url(*text, QUrl::TolerantMode);
    if (!url.isValid())
        return std::nullopt;

    const QString scheme = writtenScheme(*text);
    if (scheme != QLatin1String("asset"))
        return refuse(QStringLiteral("Expected protocol 'asset', found '") + scheme
                      + QLatin1Char('\''));

    const QStringList segments = pathSegments(url.path(QUrl::FullyDecoded));
    if (segments.size() < 2)
        return refuse(QStringLiteral("only %1 parts found").arg(segments.size()));

    AssetInfo info;
    info.clientId = segments[0];
    const std::optional<qint64> index = decimalInteger(segments[1]);
    if (!index)
        return refuse(QStringLiteral("index is missing or wrong type"));
    info.index = *index;
    // The name stays as written ("März/2024.pdf" included): it names no file of the library,
    // whose paths use the client id and the index; where it becomes a file name it is made safe
    // there (assetFileNameStem). The client id names a folder, so it must be one.
    info.name = segments.mid(2).join(QLatin1Char('/'));
    if (!vqIsSafePathComponent(info.clientId))
        return refuse(QStringLiteral("client id is not a valid folder name"));

    const QMap<QString, QString> query = vqQueryParameters(url);
    const std::optional<qint64> size = decimalInteger(query.value(QStringLiteral("s")));
    if (!size)
        return refuse(QStringLiteral("Size is missing!"));
    info.size = *size;
    const auto type = query.constFind(QStringLiteral("t"));
    info.type = type == query.cend() ? genericDataMimeType.toString() : *type;
    const auto checksum = query.constFind(QStringLiteral("d"));
    if (checksum == query.cend())
        return refuse(QStringLiteral("Checksum is missing!"));
    info.checksum = *checksum;
    return info;
}
