#include "App/app-import-hooks.h"

#include "Database/Storage/info-file.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/files.h"
#include "Libs/Extensions/uniform-types.h"
#include "Libs/Extensions/url-content-type.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/installed-service.h"

bool QKAppImportHooks::isLibraryURL(const QUrl &url) const
{
    if (vqIsExistingFolder(url)) {
        const std::optional<SyncInfoFile> info = readInfoFile(url);
        if (info && !info->workspaceId.isEmpty())
            return true;
    }
    return vqConformsToAny(url, {UniformType::vqLibrary(), UniformType::vqLibraryAlternative()});
}

// The import module's entry points for opened items come with the import pipeline; until
// then a batch is only logged, so nothing is taken from the user's files.
void QKAppImportHooks::addImport(QKFolvaraLibrary &library, const QKOpenedImportRequest &request)
{
    vqLog().warning(library.logPrefix()
                    + QStringLiteral(" #open import entry point not available, %1 items dropped")
                          .arg(request.urls.isEmpty() ? 1 : request.urls.size()));
}

void QKAppImportHooks::importFromGrandTotal(QKFolvaraLibrary &library, const QVariantList &records)
{
    vqLog().warning(library.logPrefix()
                    + QStringLiteral(" #open GrandTotal import not available, %1 records dropped")
                          .arg(records.size()));
}

namespace {
platform::InstalledService<QKAppImportHooks> installedHooks;
} // namespace

std::shared_ptr<QKAppImportHooks> appImportHooks()
{
    static const auto defaultHooks = std::make_shared<QKAppImportHooks>();
    const std::shared_ptr<QKAppImportHooks> hooks = installedHooks.get();
    return hooks ? hooks : defaultHooks;
}

void setAppImportHooks(std::shared_ptr<QKAppImportHooks> hooks)
{
    installedHooks.set(std::move(hooks));
}
