#include "Applescript/ns-import-command.h"

#include "Import/qk-import-session.h"
#include "Import/qk-import.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/alerts.h"
#include "Libs/Extensions/json-reader.h"
#include "Libs/LoggingCommon/logger.h"
#include "Libs/UI/sending-application.h"
#include "Platform/Foundation/operation-queue.h"
#include "Platform/Foundation/operation.h"
#include "Platform/QebKit/qeb-localize.h"

#include <QFileInfo>

namespace {

QString noLibrary(const QString &warning)
{
    const QString text = platform::lc(QStringLiteral("applescript.nolib"));
    vqShowErrorAlert(text);
    vqLog().warning(warning);
    return text;
}

void handleURLImport(const QVariant &value, const std::shared_ptr<QKImportSession> &session,
                     QKImport &module)
{
    const QUrl url(value.toString(), QUrl::StrictMode);
    if (value.typeId() != QMetaType::QString || !url.isValid() || url.isEmpty()) {
        vqLog().error(QStringLiteral("Invalid URL provided"));
        return;
    }
    module.addImport(std::optional<QUrl>(url), session, std::nullopt);
}

void handlePathImport(const QVariant &value, const std::shared_ptr<QKImportSession> &session,
                      QKImport &module)
{
    if (value.typeId() != QMetaType::QString) {
        vqLog().error(QStringLiteral("Invalid path provided"));
        return;
    }
    const QString path = value.toString();
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        vqLog().error(QStringLiteral("File does not exist at path: ") + path);
        return;
    }
    module.addImport(std::optional<QUrl>(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())),
                     session, std::nullopt);
}

void handleJSONImport(const QVariant &value, const std::shared_ptr<QKImportSession> &session,
                      QKImport &module)
{
    if (value.typeId() != QMetaType::QString) {
        vqLog().error(QStringLiteral("Invalid JSON provided"));
        return;
    }
    QVariant json;
    try {
        json = vqJSONParse(value.toString().toUtf8(), VqJSONSyntax::strict);
    } catch (const std::exception &) {
        vqLog().error(QStringLiteral("Invalid JSON provided"));
        return;
    }
    module.addImportWithJson(json, session);
}

void handleDataImport(const QVariant &value, const QString &uti,
                      const std::shared_ptr<QKImportSession> &session, QKImport &module)
{
    QByteArray bytes;
    if (value.typeId() == QMetaType::QString)
        bytes = value.toString().toUtf8();
    else if (value.typeId() == QMetaType::QByteArray)
        bytes = value.toByteArray();
    if (bytes.isEmpty()) {
        vqLog().error(QStringLiteral("Invalid data provided for ") + uti);
        return;
    }
    module.addImport(std::optional<QByteArray>(bytes), uti, session);
}

} // namespace

std::shared_ptr<QKImportSession>
NSImportCommand::makeImportSession(const std::shared_ptr<QKFolvaraLibrary> &library,
                                   const std::shared_ptr<QKImport> &module)
{
    auto session = std::make_shared<QKImportSession>();
    session->setUserNotify(true);
    // The step holds the session, so that a batch whose work holds none (the JSON import) is
    // still finished; finalizeImport() lets go of the step again, which ends that cycle.
    const std::weak_ptr<QKImport> weakModule = module;
    session->setCompletionOperation(
        std::make_shared<platform::BlockOperation>([weakModule, session, library] {
            if (const auto module = weakModule.lock())
                module->scheduleSessionCompletion(session, library);
        }));
    return session;
}

void NSImportCommand::processImport(const QVariant &value, const QString &sourceType,
                                    const std::shared_ptr<QKImportSession> &session,
                                    QKImport &module)
{
    if (sourceType == u"url")
        handleURLImport(value, session, module);
    else if (sourceType == u"path")
        handlePathImport(value, session, module);
    else if (sourceType == u"json")
        handleJSONImport(value, session, module);
    else if (sourceType == u"mail")
        handleDataImport(value, QStringLiteral("com.apple.mail.email"), session, module);
    else if (sourceType == u"html")
        handleDataImport(value, QStringLiteral("public.html"), session, module);
    else
        vqLog().error(QStringLiteral("Unknown import source type: ") + sourceType);
}

void NSImportCommand::finalizeImport(const std::shared_ptr<QKImportSession> &session,
                                     QKImport &module)
{
    module.importQueue().addBarrierBlock(
        [] { vqLog().debug(QStringLiteral("Import Queue Barrier Reached")); });
    if (const auto completion = session->completionOperation()) {
        module.importQueue().addOperation(completion);
        session->setCompletionOperation(nullptr);
    }
}

std::optional<QString> NSImportCommand::performDefaultImplementation()
{
    const auto library = QKFolvaraLibrary::currentLibrary();
    if (!library)
        return noLibrary(QStringLiteral("Applescript: Library not available"));
    const auto module = library->importModule();
    if (!module)
        return noLibrary(QStringLiteral("Applescript: Import module not available"));
    vqLog().debug(QStringLiteral("Import Command called from ")
                  + vqSendingApplication(*this).value_or(QStringLiteral("unknown")));
    if (!evaluatedArguments())
        return QStringLiteral("No arguments provided");
    const QVariantMap &arguments = *evaluatedArguments();
    const QString description = platform::scriptArgumentsDescription(arguments);
    vqLog().info(QStringLiteral("Import Script: ") + description);
    if (arguments.isEmpty() || !arguments.contains(directParameterKey))
        return QStringLiteral("No value provided");

    const auto session = makeImportSession(library, module);
    const QVariant type = arguments.value(QStringLiteral("type"));
    processImport(arguments.value(directParameterKey),
                  type.typeId() == QMetaType::QString ? type.toString() : QStringLiteral("url"),
                  session, *module);
    finalizeImport(session, *module);
    return description;
}
