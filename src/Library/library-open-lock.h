#pragma once

#include <QString>

// One process per machine has a library location open at a time: the holder keeps an
// exclusive advisory lock (flock) on a file beside the location's folder, where its local
// database and status live (beside it, since a rebuild empties the folder). Two processes on the
// same location would share one client id and one local database, and one would lose what the other
// wrote into it.
//
// The kernel drops the lock when its holder ends in any way, a kill included, so a crashed
// holder never blocks the next opening. The descriptor is not inherited by child processes.
// A lock file that is removed and made anew while a process waits (the local data of the
// location deleted for a rebuild) is noticed: the waiter locks the file that is there now.
//
// Not thread-safe; the library uses it on the main thread.
class LibraryOpenLock
{
public:
    // The lock file of a location folder: its path with ".lock" appended.
    static QString pathForLocation(const QString &locationFolder);

    // Nothing is made or locked yet.
    explicit LibraryOpenLock(QString path);
    ~LibraryOpenLock();
    LibraryOpenLock(const LibraryOpenLock &) = delete;
    LibraryOpenLock &operator=(const LibraryOpenLock &) = delete;

    enum class Attempt {
        locked, // this object holds it (also when it held it already)
        heldElsewhere, // another process holds it
        unavailable, // the folder or the file cannot be made or locked (logged)
    };
    // Takes the lock without waiting, making the file and its folder where they are missing.
    Attempt tryLock();
    bool isLocked() const { return m_fd >= 0; }
    void unlock();

    const QString &path() const { return m_path; }

private:
    QString m_path;
    int m_fd = -1;
};
