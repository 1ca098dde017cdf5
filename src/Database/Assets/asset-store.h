#pragma once

#include "Database/Storage/storage-document.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

// The asset files of a library: every file a document keeps is stored once, numbered in the
// folder of this device's client (assets/<client>/<distributed number>.dat), sealed in an
// encrypted library, and named from the document by its asset URL. None of these functions
// throws: each failure logs a warning and gives nothing.
//
// Asset files are never overwritten: a file is created only where nothing is, and a number
// whose file already exists (a status file lost or restored from an older copy would hand out
// used numbers again) is skipped for the next one. Numbers are never handed out twice, even
// when the write fails.

// Stores the bytes and answers their asset URL. When the current asset URL already names bytes
// with the same checksum, it is answered as it is and nothing is written. Logs "Error storing"
// without a sync engine, "Error storing asset <error>" when the write fails (a write on the
// main thread included), and gives that reason in `failure` when asked. Fresh bytes go into
// the library's asset cache.
std::optional<QString> vqAssetStoreInLibrary(VqStorageDocument &library, const QByteArray &data,
                                             const std::optional<QString> &name,
                                             const std::optional<QString> &type,
                                             const std::optional<QString> &currentAssetUrl,
                                             QString *failure = nullptr);

// The content of an asset: from the asset cache, else read from the library and returned only
// when it matches the URL's checksum. The cache is not filled by reading.
std::optional<QByteArray> vqAssetDataForUrl(VqStorageDocument &library, const QString &assetUrl);

// The library-location temporary folder: the application's "tmp" folder / the location hash of
// the library's workspace and folder. computeTmpFolderUrl() creates nothing; getTmpFolder()
// creates it and remembers it for the library.
std::optional<QUrl> computeTmpFolderUrl(VqStorageDocument &library);
std::optional<QUrl> getTmpFolder(VqStorageDocument &library);
// The folder of one asset in it, named "<client>-<number>".
std::optional<QUrl> tmpAssetFolderUrl(VqStorageDocument &library, const QString &clientId,
                                      qint64 index);
std::optional<QUrl> createTmpAssetFolder(VqStorageDocument &library, const QString &clientId,
                                         qint64 index);

// An ordinary file holding the asset's content, in the asset's temporary folder, named by the
// URL's name (or its number) and the type's extension ("bin" when unknown). A file that is
// already there is answered without reading the library.
std::optional<QUrl> vqAssetLocalFileUrl(VqStorageDocument &library,
                                        const std::optional<QString> &assetUrl);

// The file-name extension of a MIME type, without a dot; none when no type is known for it.
std::optional<QString> vqFileExtensionForMimeType(const QString &mimeType);
// The extension under which a file of that type is handed to the desktop: its own, except
// "bin" for a type the desktop would run rather than show (desktop entries, scripts,
// executables) and for a type without a known extension, so that opening a stored file never
// starts a program.
QString vqSafeFileExtensionForMimeType(const QString &mimeType);
