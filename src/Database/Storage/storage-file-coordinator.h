#pragma once

#include "Database/Storage/storage-library.h"

// The storage of an open library, whose folder other processes (a cloud-drive client, other
// machines through it) may change at any time. Linux has no file coordination; what it gave is
// kept like this:
// - a write replaces its file atomically, so no reader ever sees half a file, and it is noted
//   with the library's folder presenter, so the library's own writes are not reported back to
//   it as changes;
// - a read reads the file directly: with atomic replacement it sees the old or the new file,
//   and nothing can make it wait.
// Writes are refused on the main thread, where a slow disk must not stall the interface.
class VqStorageFileCoordinator : public VqStorageLibrary
{
public:
    using VqStorageLibrary::VqStorageLibrary;

    // Throws VqStorageError: onMainThread on the main thread (before anything else),
    // missingLibrary without the library or its presenter, and the path and write errors.
    void writeRaw(const QStringList &path, const QByteArray &data,
                  WriteMode mode = WriteMode::replace) override;
    // Throws missingLibrary without the library or its presenter, and the path and read errors.
    std::optional<QByteArray> readRaw(const QStringList &path, std::optional<bool> relaxed = {},
                                      std::optional<bool> mapped = {},
                                      std::optional<qint64> maximumSize = {}) override;
    // Nothing, with a warning, once the library is gone; throws platform::FileError when the
    // "transactions" folder cannot be read.
    QStringList clientIds() override;

private:
    // The library's presenter; throws missingLibrary when either is gone.
    std::shared_ptr<VqSyncPresenter> requirePresenter() const;
};
