#pragma once

#include <QString>
#include <QUrl>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

class StateCreate;
class VqStorage;

// Writing a new library straight into a folder, without a document or a database: the warning
// file, the first transaction of this device (its initial records, chained to the info file)
// and the info file with its hidden copy. The first opening builds the local database from the
// transaction. Main thread (the writes are synchronous), one creation at a time.
//
// The info file is written last, so a folder whose creation stopped half-way (a crash, a full
// disk) is never taken for a library: without "info.json" it does not open.

// Makes the storage the files are written through; tests pass one that fails on purpose.
using VqStorageMaker = std::function<std::unique_ptr<VqStorage>(const QUrl &folder)>;

struct NewLibraryFiles
{
    QString workspaceId;
    QString clientId; // this device's transaction folder; differs from the workspace id
    QString libraryChecksum; // checksum text of the bytes of "info.json"
};

// Writes the library at `url` (a folder made as needed; an existing folder is used unless it
// already holds a library) with `records` as transaction 0 of a new client; sealed with a key
// derived from `password` when one is given (an empty text is a password too; validity is the
// dialog's check). The password reaches nothing but the key derivation.
//
// On failure nothing of the attempt stays behind, and what was there before is kept: a folder
// the creation made (or found empty) is moved to the trash, otherwise only the files it wrote
// are; whatever the trash does not take is removed. Then the error "Failed to create new
// library at <path>: <reason>" is logged and the error rethrown: VqLibraryCreateError for a
// location refused before anything was written (vqCheckNewLibraryLocation), and the storage,
// file, crypto and transaction errors of the steps.
NewLibraryFiles vqWriteNewLibrary(const QUrl &url, const QVariantList &records,
                                  std::optional<QString> password,
                                  const VqStorageMaker &makeStorage = {});

// The same with records that come with files of their own (a migration's assets): `content`
// runs once the storage holds the library key and before the transaction is written; it may
// write assets of the new client through the storage and files into the folder, and answers
// the records. What it wrote is taken away with the rest when the creation fails.
using VqNewLibraryContent
    = std::function<QVariantList(VqStorage &storage, const QString &clientId)>;
NewLibraryFiles vqWriteNewLibrary(const QUrl &url, const VqNewLibraryContent &content,
                                  std::optional<QString> password,
                                  const VqStorageMaker &makeStorage = {});

// The completion of the "new library" request: writes the library for the dialog's state (its
// currency and tax rates in the default records; its password when encryption is on) and asks
// the installed libraryOpener() to open it. True when the library was written; a failure is
// only logged, nothing is opened and no alert is shown.
bool vqCreateNewLibrary(const QUrl &url, const StateCreate &state,
                        const VqStorageMaker &makeStorage = {});
