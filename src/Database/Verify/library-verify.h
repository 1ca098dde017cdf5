#pragma once

#include "Database/Storage/storage-document.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <memory>

class VqStorage;

// The integrity check of an open library: every transaction of every client is read, opened,
// parsed and checked against its client's hash chain; every asset file is read and compared
// with the checksum its asset URL names; referenced and present assets are compared. It
// reports in the log; the one thing it repairs is the leftover asset files of an interrupted run
// of this machine (VqLeftoverAssets), which it removes.
//
// An asset key is the client id, "." and the asset number ("C.17").
struct LibraryVerificationResult
{
    qint64 transactionsChecked = 0;
    qint64 transactionErrors = 0; // unparsable or damaged transactions
    QMap<QString, QString> assetsReferenced; // asset key → checksum text
    QSet<QString> assetsFound;
    QSet<QString> missingAssets;
    QSet<QString> orphanedAssets;
    qint64 hashMismatches = 0;
    qint64 assetChecksumMismatches = 0;
    qint64 unreadableFiles = 0; // files that exist but could not be read or opened
    QSet<QString> removedAssets; // leftovers removed; no longer orphaned or found

    // Whether the library passed: nothing missing, orphaned, damaged or unreadable, and every
    // hash chain whole.
    bool passed() const;
};

// Runs the check and writes the report; without the library or its storage, the user warning
// "Verify: Storage is not available". Holds the library for the whole run. One unreadable file
// is reported and counted, and the check goes on.
void verifyLibraryIntegrity(const std::shared_ptr<VqStorageDocument> &library);

// The checks of the run above without the report: every step, then the referenced and present
// assets compared. Throws only when the client list cannot be read.
LibraryVerificationResult verifyLibraryStorage(VqStorage &storage);

// The steps, for the run above. They throw only when the client list cannot be read.
void verifyTransactions(VqStorage &storage, LibraryVerificationResult &result);
void collectAssetReferences(const QVariantList &lines, LibraryVerificationResult &result);
void enumerateAssetFiles(VqStorage &storage, LibraryVerificationResult &result);
void reportVerificationResults(const LibraryVerificationResult &result);
// Removes the orphaned asset files that are leftovers by the rules of VqLeftoverAssets and
// moves their keys from orphanedAssets and assetsFound to removedAssets.
void removeLeftoverAssets(VqStorage &storage, const VqLeftoverAssets &leftovers,
                          LibraryVerificationResult &result);
