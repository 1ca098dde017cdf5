/*
 * Writes export files through the platform's atomic writer, either from bytes in memory or from
 * parts that a producer hands over. In the second form a serial queue appends the parts while the
 * producer goes on, and the file is committed only after the queue has drained without a failure.
 * Both forms turn a FileError into a log entry, a presented error and false.
 */
#include "Export/export-file-write.h"

#include "Library/library-errors.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Files/atomic-write.h"
#include "Platform/Files/file-error.h"
#include "Platform/Foundation/operation-queue.h"
#include "Platform/Foundation/operation.h"

#include <deque>
#include <exception>
#include <memory>

namespace {

// Parts written or waiting, beyond which the maker waits: enough to keep the writer busy,
// little enough to hold only a few parts in memory.
constexpr std::size_t partsInFlight = 4;

void reportFailure(const platform::FileError &error, const QString &logPrefix)
{
    vqLog().userWarn(logPrefix + error.message());
    vqPresentError(std::make_exception_ptr(error));
}

platform::AtomicWriteOptions exportWriteOptions()
{
    return platform::AtomicWriteOptions {.createParentFolders = false};
}

} // namespace

bool writeExportFile(const QUrl &url, QByteArrayView bytes, const QString &logPrefix)
{
    // Only FileError becomes a false result; any other exception passes on to the caller.
    try {
        platform::writeFileAtomically(url.toLocalFile(), bytes, exportWriteOptions());
        return true;
    } catch (const platform::FileError &error) {
        reportFailure(error, logPrefix);
        return false;
    }
}

bool writeExportFileInParts(const QUrl &url,
                            const std::function<void(const ExportPartSink &sink)> &produce,
                            const QString &logPrefix)
{
    try {
        platform::AtomicFileWriter file(url.toLocalFile(), exportWriteOptions());
        // Serial: the parts reach the file in order. The first failure is kept and read only
        // once every write has finished.
        std::exception_ptr failure;
        {
            // The queued operations hold references to `file` and `failure`, so both are declared
            // outside this block and outlive the queue.
            platform::OperationQueue writes(QStringLiteral("export file write"));
            writes.setMaxConcurrentOperationCount(1);
            std::deque<std::shared_ptr<platform::Operation>> inFlight;
            produce([&](std::string &&part) {
                if (part.empty())
                    return;
                // With four parts in the list the producer waits for the oldest. The queue is
                // serial, so that one finishes first; if it is already done, the wait returns at
                // once.
                if (inFlight.size() >= partsInFlight) {
                    inFlight.front()->waitUntilFinished();
                    inFlight.pop_front();
                }
                // The part is moved into the operation, which owns the bytes until they are
                // written.
                inFlight.push_back(writes.addOperation([&file, &failure, bytes = std::move(part)] {
                    // The operations run one at a time, so they can share `failure` without a
                    // lock.
                    if (failure)
                        return;
                    try {
                        file.append(bytes);
                    } catch (...) {
                        failure = std::current_exception();
                    }
                }));
            });
            writes.waitUntilAllOperationsAreFinished();
        }
        // Rethrowing on the calling thread brings a writer's FileError to the catch below, and it
        // skips the commit.
        if (failure)
            std::rethrow_exception(failure);
        file.commit();
        return true;
    } catch (const platform::FileError &error) {
        reportFailure(error, logPrefix);
        return false;
    }
}
