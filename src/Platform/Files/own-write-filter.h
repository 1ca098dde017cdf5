#pragma once

#include "Platform/Files/file-io.h"

#include <QHash>
#include <QMutex>
#include <QString>
#include <chrono>

namespace platform {

// What this process wrote into a watched folder, so that the watcher does not report it back:
// a library's own writes must not trigger a sync of themselves. An item counts as the
// process's own while it is still in the state in which the process left it; a later change by
// anyone else gives it another identity and is reported again. Safe on any thread.
class OwnWriteFilter
{
public:
    // A temporary file that the process is about to make and remove again.
    void noteTemporary(const QString &path);
    // The state in which the process left a file it put in place or a folder it made.
    void noteWritten(const QString &path, const FileIdentity &identity);

    // Whether an event about the path needs no report: a temporary file of the process, or an
    // item that is still exactly as the process left it.
    bool isOwn(const QString &path) const;

private:
    using Clock = std::chrono::steady_clock;
    struct Entry
    {
        std::optional<FileIdentity> identity; // none for temporary files
        Clock::time_point noted;
    };
    void note(const QString &path, std::optional<FileIdentity> identity);

    mutable QMutex m_lock;
    QHash<QString, Entry> m_entries; // guarded by m_lock
    Clock::time_point m_lastPruned = Clock::now(); // guarded by m_lock
};

} // namespace platform
