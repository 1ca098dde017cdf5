#pragma once

#include "Database/Storage/storage-document.h"

#include <QUrl>
#include <optional>

class DocumentSchema;

// Copies of a document's files as ordinary files, for drags, file promises and scripting: in
// the temporary folder of the copied asset (asset-store.h), named after the last path
// component of the document's promisedFileNameTorso(). An asset never changes, so a copy that
// is already there is answered as it is. The copies may be made from any thread on which the
// document may be touched; two copies of the same asset at once each write atomically.

// The copy of the document's file (".pdf"), or nothing: no parsable asset, no temporary
// folder, or a copy that failed (the file is then not there).
std::optional<QUrl> vqAssetCopyToTmpFolder(VqStorageDocument &library, DocumentSchema &document);
// The copy of the original file, with the original's extension ("bin" when none is known).
std::optional<QUrl> vqAssetOriginalCopyToTmpFolder(VqStorageDocument &library,
                                                   DocumentSchema &document);

// The URLs that the copies have or would have; nothing is created or copied.
std::optional<QUrl> vqAssetPromisedFileUrl(VqStorageDocument &library,
                                           const DocumentSchema &document);
std::optional<QUrl> vqAssetOriginalPromisedFileUrl(VqStorageDocument &library,
                                                   const DocumentSchema &document);
