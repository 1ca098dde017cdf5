/*
 * Turns a file URL into a prefixed UTF-8 path and back. Making a bookmark needs the item to be on
 * the disk, while resolving one checks only the bytes; each direction fails with its own FileError
 * code.
 */
#include "Platform/Files/bookmark.h"

#include "Platform/Files/file-error.h"

#include <QFileInfo>
#include <QStringDecoder>

namespace platform {

namespace {
constexpr char bookmarkPrefix[] = "folvara-bookmark:1:";

[[noreturn]] void refuse(FileError::Code code, const QString &reason)
{
    throw FileError(code, reason);
}
} // namespace

QByteArray bookmarkData(const QUrl &fileUrl)
{
    if (!fileUrl.isLocalFile() || fileUrl.toLocalFile().isEmpty())
        refuse(FileError::Code::bookmarkCreationFailed, QStringLiteral("not a file URL"));
    const QFileInfo info(fileUrl.toLocalFile());
    // exists() follows links, so a link whose target is gone passes only through the second test.
    if (!info.exists() && !info.isSymLink())
        refuse(FileError::Code::bookmarkCreationFailed, QStringLiteral("no such file or folder"));
    return QByteArray(bookmarkPrefix) + info.absoluteFilePath().toUtf8();
}

QUrl urlByResolvingBookmarkData(const QByteArray &bookmark)
{
    if (!bookmark.startsWith(bookmarkPrefix))
        refuse(FileError::Code::bookmarkResolutionFailed, QStringLiteral("not a bookmark"));
    // sizeof counts the prefix's closing null, which the bookmark does not hold, hence the - 1.
    const QByteArray pathBytes = bookmark.mid(qsizetype(sizeof bookmarkPrefix) - 1);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString path = decoder(pathBytes);
    // System calls would end the path at a null character.
    if (decoder.hasError() || !path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
        refuse(FileError::Code::bookmarkResolutionFailed,
               QStringLiteral("the bookmark holds no absolute path"));
    return QUrl::fromLocalFile(path);
}

} // namespace platform
