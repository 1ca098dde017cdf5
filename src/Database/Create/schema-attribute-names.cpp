/*
 * Builds a table from record class to attribute names out of the bundled data model and checks
 * keys against it. sname and lname each fix one class and go through checkedKey, which looks the
 * key up in the shared table; the first lookup loads it.
 */
#include "Database/Create/schema-attribute-names.h"

#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/bundle.h"
#include "Platform/Store/managed-object-model.h"

namespace {

QHash<QString, QStringList> loadAttributeNames()
{
    QHash<QString, QStringList> names;
    try {
        const std::optional<QString> folder
            = platform::Bundle::mainBundle().pathForResource(u"model", u"momd");
        if (!folder) {
            vqLog().error(QStringLiteral("#create No data model in the bundle"));
            return names;
        }
        const auto model
            = platform::ManagedObjectModel::fromFile(*folder + QStringLiteral("/model.json"));
        // Keyed by the class name, not the entity name; if two entities shared a class, the later
        // one would replace the earlier.
        for (const platform::EntityDescription *entity : model->entities())
            names.insert(entity->managedObjectClassName(), entity->attributeNames());
    } catch (const std::exception &error) {
        vqLog().error(QStringLiteral("#create The data model does not load: ")
                      + QString::fromUtf8(error.what()));
    }
    return names;
}

QString checkedKey(const QString &className, const QString &key)
{
    const auto found = schemaAttributeNames().constFind(className);
    // The end test comes first, so a class that is not in the table is never dereferenced.
    if (found == schemaAttributeNames().constEnd() || !found->contains(key))
        vqLog().error(QStringLiteral("Invalid key name ") + key);
    return key;
}

} // namespace

const QHash<QString, QStringList> &schemaAttributeNames()
{
    // A local static is initialised once, even when threads race for the first call. A failed load
    // is not retried: the empty table stays, and each key checked later is logged as invalid.
    static const QHash<QString, QStringList> names = loadAttributeNames();
    return names;
}

QString sname(const QString &key)
{
    return checkedKey(QStringLiteral("SettingsSchema"), key);
}

QString lname(const QString &key)
{
    return checkedKey(QStringLiteral("LocalSchema"), key);
}
