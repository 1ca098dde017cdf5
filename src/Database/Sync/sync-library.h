#pragma once

#include "Database/Storage/storage-document.h"

#include <QtGlobal>
#include <memory>

class SettingsSchema;

namespace platform {
class ManagedObjectContext;
}

// The open library as its sync operations meet it: the library document implements it. The
// sync layer sits below the document, so what an operation asks of the document (its main
// context, its settings, its window) goes through here.
class VqSyncLibrary : public VqStorageDocument
{
public:
    // The library's main context, or none before it is made and after close released it.
    // Any thread.
    virtual std::shared_ptr<platform::ManagedObjectContext> mainContext() const = 0;
    // The number of the next sync operation of this library object, counted from 0, so only
    // the first operation after opening gets 0. Main thread.
    virtual qint64 takeSyncOperationNumber() = 0;

    // Whether files of the library folder outside "assets" are still only in the cloud
    // drive. Any thread.
    virtual bool needsCloudDownload() const { return false; }
    // Shows the download overlay, which finishes the loading itself. Main thread.
    virtual void showCloudDownloadDialog() { }
    // Copies an old library's settings once. Main thread.
    virtual void migrateSettings() { }
    // Called once the first sync round has been saved: the library's own settings records
    // have been read by then, so they may now be made where they are missing. Main thread.
    virtual void noteFirstSyncRoundSaved() { }
    // The shared settings record, or none. Main thread.
    virtual std::shared_ptr<SettingsSchema> settingsShare() const { return {}; }
    // Removes the window's loading overlay. Main thread.
    virtual void finishWindowLoading() { }
};
