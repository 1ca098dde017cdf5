#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>

// The checksum text names the content of assets, transaction files and the info file, and
// links each transaction to the one before: the SHA-256 digest in URL-safe base64 without "="
// (always 43 characters). Every device must compute it the same way. Safe on any thread.

// The checksum text of a 32-byte digest: standard base64, then "+" as "-", "/" as "_", line
// breaks and every "=" removed.
QString checksumText(const QByteArray &digest);

// The checksum text of the SHA-256 of the bytes, in one pass over them.
QString dataChecksumText(QByteArrayView data);

// Whether the text is the checksum of the bytes, compared as decoded bytes: the text may
// carry its "=" padding. An empty text, one with a blank or line break, or one of the wrong
// length gives false. Never fails.
bool verifyChecksum(QByteArrayView data, const QString &checksum);

// The checksum text of the file's bytes, read in pieces of 1 MiB, so a file of any size is
// never held in memory. Throws platform::FileError (readFailed) when it cannot be opened or
// read; the file is always closed.
QString fileChecksum(const QUrl &url);
