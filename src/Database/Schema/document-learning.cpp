// What the library has learnt for documents: the most frequent contact of a fingerprint.
#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-value.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Store/fetch-request.h"

#include <algorithm>

std::optional<QString>
DocumentSchema::vqMostFrequentValue(const QString &key, const platform::Predicate &predicate) const
{
    platform::ManagedObjectContext *moc = managedObjectContext();
    if (!moc)
        return std::nullopt;
    platform::FetchRequest request(entityName.toString());
    request.setPredicate(predicate);
    request.setIncludesSubentities(false);
    request.setResultType(platform::FetchRequest::ResultType::dictionary);
    request.setPropertiesToFetch({key});
    request.setPropertiesToGroupBy({key});
    request.setGroupCountKey(QStringLiteral("count"));
    QList<QVariantMap> rows;
    try {
        rows = moc->execute(request).dictionaries;
    } catch (const std::exception &error) {
        vqLog().warning(QStringLiteral("Could not count documents by ") + key + QStringLiteral(": ")
                        + QString::fromUtf8(error.what()));
        return std::nullopt;
    }
    const auto countOf = [](const QVariantMap &row) {
        bool ok = false;
        const qint64 count = row.value(QStringLiteral("count")).toLongLong(&ok);
        return ok ? count : 0;
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const QVariantMap &a, const QVariantMap &b) {
        return countOf(a) > countOf(b);
    });
    if (rows.isEmpty())
        return std::nullopt;
    const QVariant value = rows.first().value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<QString> DocumentSchema::vqLearnContactFromMetaData() const
{
    platform::ManagedObjectContext *moc = managedObjectContext();
    if (moc) {
        const QVariant enabled = vqSettingsValue(*moc, u"sFeatureClassification");
        if (enabled.isValid() && !enabled.isNull() && !enabled.toBool())
            return std::nullopt;
    }
    const std::optional<QString> fingerprint = metaData();
    const std::optional<QString> ownUid = uid();
    if (!fingerprint || fingerprint->isEmpty() || !ownUid)
        return std::nullopt;
    return vqMostFrequentValue(
        QStringLiteral("contact"),
        platform::Predicate::fromFormat(u"(deleted_ <> TRUE AND archived <> TRUE) AND uid != %@ "
                                        u"AND contact != nil AND metaData == %@",
                                        {*ownUid, *fingerprint}));
}
