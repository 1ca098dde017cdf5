#pragma once

#include "Database/Sync/sync-records.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

// Where a machine keeps what it derives from a library: below the application's private
// folder, "data" holds one location folder per library location, named by
// localWorkspaceHash, with the status file and the local database; "tmp" holds temporary files
// of other areas. A library opened from two paths never shares a local database.

// The file names in a location folder; the number is syncDatabaseVersion.
QString syncStatusFileName(); // "status-18.json"
QString syncDatabaseFileName(); // "database-18.sqlite"
// The saved changes whose transactions are not stored yet (unwritten-journal.h).
QString syncUnwrittenFileName(); // "unwritten-changes.jsonl"

// The data folder and the temporary folder, computed once on first use, as folder URLs (with a
// trailing "/"). Computing them creates neither folder. Safe on any thread.
const QUrl &localDataFolderUrl();
const QUrl &localTmpFolderUrl();

// The location name: the workspace id, ".", and the base-32 SHA-256 of the library URL's
// absolute (percent-encoded) text, 52 characters. The hash covers the URL only, so a moved
// library gets a new location. A URL text without a UTF-8 form logs and throws
// VqThrowException "Could not create location hash".
QString localWorkspaceHash(const QString &workspaceId, const QUrl &libraryUrl);

// The folder of a library location (a folder URL); throws what localWorkspaceHash throws.
QUrl localLocationFolderUrl(const QString &workspaceId, const QUrl &libraryUrl);

// The folder URL of `name` inside a folder URL, with a trailing "/".
QUrl subfolderUrl(const QUrl &folder, const QString &name);

// The location's local database file; throws what localWorkspaceHash throws.
QUrl localDatabaseUrl(const QString &workspaceId, const QUrl &libraryUrl);

// A fresh status: a new client id, database version 18, the time of creation, empty maps for
// the client devices, pending changes and remote indexes, everything else zero or absent.
SyncStatus newSyncStatus(const QUrl &libraryUrl, qint64 apiVersion);

// The status file bytes: a copy of the status with lastSync set to now (the caller's status
// is left alone), pretty printed with sorted keys and "/" unescaped. Nothing, with an error
// log, when it cannot be encoded.
std::optional<QByteArray> encodeSyncStatus(const SyncStatus &status);

// Writes the bytes atomically, making the missing folders first; false, with a warning, when
// that fails.
bool writeSyncStatusData(const QUrl &url, const QByteArray &statusData);

// Encodes and writes; true only when both succeed. Nothing is written when encoding fails.
bool writeSyncStatus(const QUrl &url, const SyncStatus &status);
