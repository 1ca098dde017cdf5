/*
 * Declares which commands scripts can call and puts them on the session bus. The definition pairs
 * each command name with a factory and its argument types, and the service is built from that one
 * shared definition.
 */
#include "Applescript/folvara-scripting.h"

#include "Applescript/ns-import-command.h"
#include "Applescript/qk-export-command.h"
#include "Platform/Scripting/scripting-service.h"

#include <memory>

using ArgumentType = platform::ScriptingDefinition::ArgumentType;

const platform::ScriptingDefinition &folvaraScriptingDefinition()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid for the service. Each factory call makes a new command object, so no state passes from
    // one call to the next.
    static const platform::ScriptingDefinition definition = [] {
        platform::ScriptingDefinition result;
        result.addCommand({
            QStringLiteral("export"),
            [] { return std::make_unique<QKExportCommand>(); },
            {
                {QString(), ArgumentType::text},
                {QStringLiteral("format"), ArgumentType::text},
                {QStringLiteral("file"), ArgumentType::text},
                {QStringLiteral("paid"), ArgumentType::boolean},
                {QStringLiteral("confirmed"), ArgumentType::boolean},
                {QStringLiteral("mark"), ArgumentType::boolean},
                {QStringLiteral("dateType"), ArgumentType::text},
                {QStringLiteral("from"), ArgumentType::date},
                {QStringLiteral("to"), ArgumentType::date},
            },
        });
        result.addCommand({
            QStringLiteral("import"),
            [] { return std::make_unique<NSImportCommand>(); },
            {
                {QString(), ArgumentType::data},
                {QStringLiteral("type"), ArgumentType::text},
            },
        });
        return result;
    }();
    return definition;
}

bool startFolvaraScriptingService()
{
    static platform::ScriptingService *service = nullptr;
    // `service` is set only after registration succeeded: a repeated call then returns true
    // without registering twice, while a failed attempt destroys its object and can be tried
    // again.
    if (service)
        return true;
    auto made = std::make_unique<platform::ScriptingService>(folvaraScriptingDefinition());
    if (!made->registerOnSessionBus())
        return false;
    service = made.release(); // lives as long as the program
    return true;
}
