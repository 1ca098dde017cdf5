#pragma once

#include "Platform/Scripting/script-command.h"

#include <QVariant>
#include <memory>

class QKFolvaraLibrary;
class QKImport;
class QKImportSession;
struct ImportBatchWatch;

// The import command: hands one value to the current library's import as one batch whose end
// is announced by a user notification. The direct parameter is the value; "type" says what it
// is: "url" (the default; a web address or file URL text), "path" (a file or folder), "json"
// (document JSON, as text or UTF-8 bytes), "mail" or "html" (the source, as text or bytes).
// Problems with the value are logged and the arguments' description is returned; only a
// missing library, missing arguments or a missing value are answered in the result text.
// Every problem is also recorded in the command's outcome, and the items that the batch fails
// to import are added to it once the batch has ended (its pending work). Main thread.
class NSImportCommand : public platform::ScriptCommand
{
public:
    std::optional<QString> performDefaultImplementation() override;

private:
    static std::shared_ptr<QKImportSession>
    makeImportSession(const std::shared_ptr<QKFolvaraLibrary> &library,
                      const std::shared_ptr<QKImport> &module,
                      const std::shared_ptr<ImportBatchWatch> &watch);
    static void processImport(const QVariant &value, const QString &sourceType,
                              const std::shared_ptr<QKImportSession> &session, QKImport &module,
                              platform::ScriptOutcome &outcome);
    static void finalizeImport(const std::shared_ptr<QKImportSession> &session, QKImport &module);
};
