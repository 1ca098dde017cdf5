/*
 * Answers a scripted export: reads the records of one entity from the current library and returns
 * them as JSON or as an XML property list, and writes them to a file if one is named. The
 * arguments become a fetch request, the fetched records become a dictionary, and that is
 * serialised to bytes. The helpers report bad names by throwing; performDefaultImplementation()
 * catches this and turns it into result text and a recorded outcome. The web server has to be
 * started before the records are converted, since their links depend on it.
 */
#include "Applescript/qk-export-command.h"

#include "Applescript/qk-scripting-error.h"
#include "Database/CoreData/record-predicates.h"
#include "Database/Schema/category-schema.h"
#include "Database/Schema/contact-schema.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/tag-schema.h"
#include "Import/document-json-form.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/alerts.h"
#include "Libs/Extensions/json-writer.h"
#include "Libs/Extensions/notification-names.h"
#include "Libs/LoggingCommon/logger.h"
#include "Libs/UI/sending-application.h"
#include "Platform/Archive/property-list.h"
#include "Platform/Files/atomic-write.h"
#include "Platform/Foundation/notification-center.h"
#include "Platform/QebKit/qeb-localize.h"
#include "Platform/Store/managed-object-context.h"

#include <QDateTime>

namespace {

// The entities a script may read, with the word its output names them by.
struct ExportEntity
{
    // The name a script passes and the fetch request uses.
    QStringView entityName;
    // The word written under "type" in the output.
    QStringView type;
};
constexpr ExportEntity exportEntities[] = {
    {DocumentSchema::entityName, u"documents"},
    {CategorySchema::entityName, u"categories"},
    {ContactSchema::entityName, u"contacts"},
    {TagSchema::entityName, u"tags"},
};

// Null for a name outside the table; the match is exact, including case.
const ExportEntity *exportEntity(const QString &name)
{
    for (const ExportEntity &entity : exportEntities) {
        if (entity.entityName == name)
            return &entity;
    }
    return nullptr;
}

// Only a real boolean counts: the text "true" gives false. False and absent are the same, so a
// flag can narrow an export but not ask for the opposite.
bool isTrue(const QVariantMap &arguments, const QString &key)
{
    const QVariant value = arguments.value(key);
    return value.typeId() == QMetaType::Bool && value.toBool();
}

// A value of another type counts as absent, while an empty text counts as given.
std::optional<QString> textArgument(const QVariantMap &arguments, const QString &key)
{
    const QVariant value = arguments.value(key);
    return value.typeId() == QMetaType::QString ? std::optional(value.toString()) : std::nullopt;
}

// An invalid date or a value of another type counts as absent and sets no bound.
std::optional<QDateTime> dateArgument(const QVariantMap &arguments, const QString &key)
{
    const QVariant value = arguments.value(key);
    return value.typeId() == QMetaType::QDateTime && value.toDateTime().isValid()
        ? std::optional(value.toDateTime())
        : std::nullopt;
}

QString noLibraryText()
{
    const QString text = platform::lc(QStringLiteral("applescript.nolib"));
    vqShowErrorAlert(text);
    return text;
}

} // namespace

// The list of names that "dateType" may take. A date attribute missing here cannot be used with
// "from" or "to".
const QStringList &QKExportCommand::documentDateAttributes()
{
    using Keys = DocumentSchema::Keys;
    static const QStringList names {
        Keys::date.toString(),
        Keys::paymentDate.toString(),
        Keys::dueDate.toString(),
        Keys::dateCreated.toString(),
        Keys::dateUpdated.toString(),
        Keys::exchangeRateDate.toString(),
        Keys::importGroupDate.toString(),
    };
    return names;
}

platform::Predicate QKExportCommand::documentExportPredicate(const QVariantMap &arguments)
{
    // The conditions are joined with AND, and the active filter is always among them. With paid =
    // true and a "from" date the result is: active, paymentDate set, and date >= from.
    QList<platform::Predicate> parts {vqActivePredicate()};
    if (isTrue(arguments, QStringLiteral("paid")))
        parts.append(platform::Predicate::fromFormat(u"paymentDate != nil"));
    if (isTrue(arguments, QStringLiteral("confirmed")))
        parts.append(platform::Predicate::fromFormat(u"confirmed == TRUE"));
    if (isTrue(arguments, QStringLiteral("mark")))
        parts.append(platform::Predicate::fromFormat(u"star == TRUE"));
    // Checked against the list only when a bound is given; without "from" and "to" the name is
    // never used.
    const QString dateType
        = textArgument(arguments, QStringLiteral("dateType")).value_or(QStringLiteral("date"));
    const auto to = dateArgument(arguments, QStringLiteral("to"));
    const auto from = dateArgument(arguments, QStringLiteral("from"));
    // The name goes into the predicate as a key: only the document's own date attributes.
    if ((to || from) && !documentDateAttributes().contains(dateType))
        throw QKScriptingError(QKScriptingError::Code::unknownAttribute,
                               QStringLiteral("Unknown date attribute: ") + dateType);
    // Both bounds are inclusive and compare full points in time: a "to" of 31 January 00:00 leaves
    // out a document dated 31 January 10:00.
    if (to)
        parts.append(platform::Predicate::fromFormat(u"%K <= %@", {dateType, *to}));
    if (from)
        parts.append(platform::Predicate::fromFormat(u"%K >= %@", {dateType, *from}));
    return platform::Predicate::andPredicate(parts);
}

platform::FetchRequest QKExportCommand::buildFetchRequest(const QString &entityName,
                                                          const QVariantMap &arguments)
{
    // Names from scripts are checked before a request is made, so only entities in the table can
    // be fetched.
    if (!exportEntity(entityName))
        throw QKScriptingError(QKScriptingError::Code::unknownEntity,
                               QStringLiteral("Unknown entity: ") + entityName);
    platform::FetchRequest request(entityName);
    // The filter arguments apply to documents alone; for the other entities the request carries no
    // predicate, and "paid" or "from" have no effect.
    if (entityName == DocumentSchema::entityName) {
        const platform::Predicate predicate = documentExportPredicate(arguments);
        vqLog().debug(QStringLiteral("Request ") + predicate.predicateFormat());
        request.setPredicate(predicate);
    }
    return request;
}

QVariantMap
QKExportCommand::exportDictionary(const QString &entityName,
                                  const std::vector<std::shared_ptr<BaseSchema>> &records)
{
    const ExportEntity *entity = exportEntity(entityName);
    QVariantList items;
    for (const auto &record : records) {
        // A record that yields no JSON object is skipped, so there can be fewer items than records
        // fetched.
        if (const auto object = toJSONObject(*record))
            items.append(*object);
    }
    return {
        {QStringLiteral("type"),
         entity && entity->entityName != DocumentSchema::entityName ? entity->type.toString()
                                                                    : QStringLiteral("documents")},
        {QStringLiteral("items"), items},
    };
}

QByteArray QKExportCommand::serializeExport(const QVariantMap &dictionary,
                                            const std::optional<QString> &format)
{
    // An absent format compares unequal to "plist", so it gives JSON, as does any other text.
    if (format == u"plist")
        return platform::dataFromPropertyList(dictionary, platform::PropertyListFormat::xml);
    return vqJSONEncodePretty(dictionary);
}

std::optional<QString> QKExportCommand::performDefaultImplementation()
{
    vqLog().debug(QStringLiteral("Export Command called from ")
                  + vqSendingApplication(*this).value_or(QStringLiteral("unknown")));
    if (!evaluatedArguments())
        return QStringLiteral("No arguments provided");
    const QVariantMap &arguments = *evaluatedArguments();
    vqLog().info(QStringLiteral("Export Script: ")
                 + platform::scriptArgumentsDescription(arguments));

    // Without a text as direct parameter, documents are exported.
    const QString entityName = textArgument(arguments, directParameterKey)
                                   .value_or(DocumentSchema::entityName.toString());
    const auto library = QKFolvaraLibrary::currentLibrary();
    const auto moc = library ? library->mainContext() : nullptr;
    // No library and a library without a main context are answered alike.
    if (!moc) {
        const QString text = noLibraryText();
        outcome().fail(platform::ScriptStatus::libraryUnavailable, text);
        return text;
    }
    // The asset links name the server's port and token: it must listen before they are made.
    // Started here, on the main thread, rather than by a notification that is delivered later.
    library->startWebServer();
    platform::NotificationCenter::defaultCenter().post(NotificationName::vqStartWebServer);

    QByteArray output;
    try {
        const platform::FetchRequest request = buildFetchRequest(entityName, arguments);
        std::vector<std::shared_ptr<BaseSchema>> records;
        for (const auto &object : moc->fetch(request)) {
            // Objects that are not schema records are dropped, because the conversion works on
            // BaseSchema.
            if (auto record = std::dynamic_pointer_cast<BaseSchema>(object))
                records.push_back(std::move(record));
        }
        vqLog().debug(QStringLiteral("Result ") + QString::number(records.size()));
        // Serialising comes before the file is opened, so a value that cannot be written leaves an
        // existing file as it was.
        output = serializeExport(exportDictionary(entityName, records),
                                 textArgument(arguments, QStringLiteral("format")));
        if (const auto file = textArgument(arguments, QStringLiteral("file"))) {
            platform::AtomicWriteOptions options;
            // The target folder must already exist; a mistyped path is then reported rather than
            // created.
            options.createParentFolders = false;
            // Caught here rather than by the outer handler so that the recorded failure names the
            // file as well as the reason.
            try {
                platform::writeFileAtomically(*file, output, options);
            } catch (const std::exception &error) {
                const QString message = QString::fromUtf8(error.what());
                vqLog().error(QStringLiteral("Export error: ") + message);
                outcome().fail(platform::ScriptStatus::refused,
                               *file + QStringLiteral(": ") + message);
                return message;
            }
        }
    } catch (const std::exception &error) {
        const QString message = QString::fromUtf8(error.what());
        vqLog().error(QStringLiteral("Export error: ") + message);
        // An entity or attribute the command does not know, or a value it cannot write.
        outcome().fail(dynamic_cast<const QKScriptingError *>(&error)
                           ? platform::ScriptStatus::usage
                           : platform::ScriptStatus::refused,
                       message);
        return message;
    }
    // Returned also when the output went to a file, so the caller gets the full text either way.
    return QString::fromUtf8(output);
}
