#pragma once

#include "Database/Assets/duplicate-cache.h"
#include "Database/Sync/sync-library.h"
#include "Javascript/qk-script-library.h"

#include <memory>

class ImportJournal;
class QKImport;
class QKSources;
class SettingsSchema;

// The open library as the import meets it: the library document owns the import module, the
// watched folders and the journal of imports under way, and implements this, so the import
// never reaches the document itself. Threads as the document states for each member.
class ImportLibrary : public VqSyncLibrary, public QKScriptLibrary
{
public:
    // The settings record, as the sync layer and the scripts both ask for it.
    std::shared_ptr<SettingsSchema> settingsShare() const override = 0;
    // The cache of stored file contents that an import checks and reserves before it stores.
    DuplicateCache *duplicatesCache() const override = 0;
    // The imports under way in this library location; made with the import module.
    virtual std::shared_ptr<ImportJournal> importJournal() const = 0;
    // The import module and the watched-folder module, once made.
    virtual std::shared_ptr<QKImport> importModule() const = 0;
    virtual std::shared_ptr<QKSources> sourcesModule() const = 0;
    // Saves the library's main context. Main thread.
    virtual void saveDocument() = 0;
};
