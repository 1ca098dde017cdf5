/*
 * Passes opened files, bytes and records on to a library's import module, and holds the hooks that
 * callers reach through appImportHooks(). A library without an import module takes nothing, and
 * the calls then return without a word.
 */
#include "App/app-import-hooks.h"

#include "Import/library-url.h"
#include "Import/qk-import-session.h"
#include "Import/qk-import.h"
#include "Library/qk-folvara-library.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/installed-service.h"

bool QKAppImportHooks::isLibraryURL(const QUrl &url) const
{
    // The leading :: reaches the free function; without it the method would call itself without
    // end.
    return ::isLibraryURL(url);
}

void QKAppImportHooks::addImport(QKFolvaraLibrary &library, const QKOpenedImportRequest &request)
{
    const std::shared_ptr<QKImport> module = library.importModule();
    if (!module)
        return;
    auto session = std::make_shared<QKImportSession>();
    session->setIsManualMode(request.isManualMode);
    session->setDeleteAfterImport(request.deleteAfterImport);
    if (request.notes)
        session->setNotes(request.notes);
    // URLs come first: `data` and `uti` are read only when the list is empty, so a request should
    // carry one or the other.
    if (request.urls.isEmpty())
        module->addImport(std::optional<QByteArray>(request.data), request.uti, session);
    else
        module->addImport(request.urls, session);
}

void QKAppImportHooks::importFromGrandTotal(QKFolvaraLibrary &library, const QVariantList &records)
{
    if (const std::shared_ptr<QKImport> module = library.importModule())
        module->importFromGrandTotal(records);
}

namespace {
platform::InstalledService<QKAppImportHooks> installedHooks;
} // namespace

std::shared_ptr<QKAppImportHooks> appImportHooks()
{
    // Made at the first call and shared from then on; it answers whenever the service holds no
    // hooks.
    static const auto defaultHooks = std::make_shared<QKAppImportHooks>();
    const std::shared_ptr<QKAppImportHooks> hooks = installedHooks.get();
    return hooks ? hooks : defaultHooks;
}

void setAppImportHooks(std::shared_ptr<QKAppImportHooks> hooks)
{
    installedHooks.set(std::move(hooks));
}
