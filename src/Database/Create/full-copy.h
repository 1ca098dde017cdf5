#pragma once

#include <QMap>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <optional>

struct AssetInfo;
class QKFolvaraLibrary;
class VqStorage;

// A full copy: a new folder holding the whole history of a library, the same workspace in a
// new place. Every transaction of every client is read through the library's storage (opened
// with its key), re-encoded and re-chained from the new info file, numbered anew without gaps;
// every referenced document file is copied once under a new number of its client, its
// reference corrected where the bytes no longer match it. A missing file is left out and its
// references removed. The copy is sealed with a new key when a password is given, plain
// otherwise. It keeps the workspace id unless it changes whether the library is encrypted:
// this machine never opens a workspace it has met encrypted without its encryption record, so
// an encrypted copy of a plain library under the same id would lock out the source, and a
// plain copy of an encrypted one would never open. The source is never changed.
//
// The end of each client's chain is found by VqTransactionChainEnd, the rule of the sync
// reader: running out of numbers after the last transaction is normal. A number missing inside
// a chain is a gap: outside repair mode the copy stops there with
// VqLibraryCopyError::transactionMissing; in repair mode the gap is skipped and reported, and
// so is a transaction that does not parse.
//
// This device's watched folders are left out of the copy: a copy opened here must not import
// from the folders the library itself watches.
//
// The info file is written last, so a copy that stopped half-way never opens as a library.

// The referenced document files of a library by key ("<client id>.<number>"); a later
// reference to the same key replaces the earlier one.
using VqCopyAssetReferences = QMap<QString, AssetInfo>;

// Adds the references that the "asset" and "assetOriginal" values of the change lines name.
void vqCopyCollectAssetReferences(const QVariantList &lines, VqCopyAssetReferences &into);

// The change line for the copy: without "assetExtraction", "busy" and "net", and with each
// "asset" and "assetOriginal" reference replaced by its new URL from `assetMap` (key → URL
// text), or removed when the file was not copied. Values that are no asset URL stay.
QVariantMap vqCopyRewriteAssetReferences(QVariantMap change,
                                         const QMap<QString, QString> &assetMap);

struct FullCopyCounts
{
    qint64 referencedAssets = 0;
    qint64 copiedAssets = 0;
    qint64 skippedAssets = 0; // referenced files that were not there
    qint64 correctedAssets = 0; // copied with the size and checksum of their bytes
    qint64 skippedTransactions = 0; // repair mode: missing or damaged transactions
    QMap<QString, qint64> writtenTransactions; // by client id

    qint64 skipped() const { return skippedAssets + skippedTransactions; }
};

// Writes the copy of the library behind `source` into the folder `at` (made as needed) and
// answers what it did; the "Copy library: " lines go to the log as they happen. Throws the
// first error; what was written so far stays. Blocks on the files; not for the main thread.
FullCopyCounts vqWriteFullCopy(VqStorage &source, const QUrl &at, bool repairMode,
                               std::optional<QString> password);

// The copy job of the library's import queue. Does nothing when the library is gone. On
// success the copy is opened when `openAfter` (through libraryOpener()) and skipped items are
// reported with an alert. On an error outside repair mode the user is asked whether to try
// again in repair mode; in repair mode the error is presented. A failed copy is never opened.
void createFullCopy(const std::weak_ptr<QKFolvaraLibrary> &library, const QUrl &at, bool openAfter,
                    bool repairMode, const std::optional<QString> &password);

// Main thread: the alert that `count` items were skipped.
void vqCopyShowSkippedAlert(qint64 count);
// Main thread: moves what is at `at` to the trash and queues the copy again in repair mode.
void vqCopyRetryInRepairMode(const QUrl &at, const std::shared_ptr<QKFolvaraLibrary> &library,
                             bool openAfter, const std::optional<QString> &password);
