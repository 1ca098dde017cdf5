#pragma once

#include "Platform/Scripting/script-command.h"
#include "Platform/Store/fetch-request.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <vector>

class BaseSchema;

// The export command: the records of one entity of the current library ("DocumentSchema" by
// default; also "CategorySchema", "ContactSchema", "TagSchema") in their document JSON form, as
// {"type", "items"} serialised as pretty JSON or, with "format" "plist", an XML property list,
// returned as text and, with "file", also written there atomically.
//
// Arguments: the entity as direct parameter; "format", "file" (texts); the document filters
// "paid", "confirmed", "mark" (true filters, false is no filter); "from" and "to" (dates) on the
// date attribute that "dateType" names ("date" by default). A value of the wrong type counts as
// absent. An entity or a date attribute outside the known ones fails like a fetch would: the
// result is an error text and nothing is fetched.
//
// Runs on the main thread and fetches from the library's main context.
class QKExportCommand : public platform::ScriptCommand
{
public:
    // The date attributes of documents that "dateType" may name.
    static const QStringList &documentDateAttributes();

    std::optional<QString> performDefaultImplementation() override;

    // The fetch request for the entity; throws QKScriptingError for an entity or a date
    // attribute that is not known.
    static platform::FetchRequest buildFetchRequest(const QString &entityName,
                                                    const QVariantMap &arguments);
    static platform::Predicate documentExportPredicate(const QVariantMap &arguments);
    static QVariantMap exportDictionary(const QString &entityName,
                                        const std::vector<std::shared_ptr<BaseSchema>> &records);
    // Throws the writer's error for a value it cannot represent.
    static QByteArray serializeExport(const QVariantMap &dictionary,
                                      const std::optional<QString> &format);
};
