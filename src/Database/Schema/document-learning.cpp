// What the library has learnt for documents: the most frequent contact of a fingerprint.
#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/contact-schema.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Database/Schema/settings-value.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Store/fetch-request.h"

#include <algorithm>

// The store groups the matching documents by the key and counts each group, then the groups are
// ranked here and the value of the largest is returned. The rows are dictionaries of value and
// count, so no document records come back.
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
    // The count appears in each row under this name, and countOf reads it back by the same text,
    // so the two must stay equal.
    request.setGroupCountKey(QStringLiteral("count"));
    QList<QVariantMap> rows;
    try {
        rows = moc->execute(request).dictionaries;
    } catch (const std::exception &error) {
        vqLog().warning(QStringLiteral("Could not count documents by ") + key + QStringLiteral(": ")
                        + QString::fromUtf8(error.what()));
        return std::nullopt;
    }
    // A count that is missing or not a number ranks as 0 and so falls behind every group with a
    // real count.
    const auto countOf = [](const QVariantMap &row) {
        bool ok = false;
        const qint64 count = row.value(QStringLiteral("count")).toLongLong(&ok);
        return ok ? count : 0;
    };
    // Largest count first. The stable sort leaves ties in the order the store returned them:
    // counts 2, 5, 5 give the second row.
    std::stable_sort(rows.begin(), rows.end(), [&](const QVariantMap &a, const QVariantMap &b) {
        return countOf(a) > countOf(b);
    });
    if (rows.isEmpty())
        return std::nullopt;
    // If the winning group's value is not a text, for instance a group of documents without the
    // attribute, the answer is nothing and not the runner-up. The predicates in this file
    // therefore exclude nil for the key they count.
    const QVariant value = rows.first().value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<QString> DocumentSchema::vqLearnContactFromMetaData() const
{
    platform::ManagedObjectContext *moc = managedObjectContext();
    if (moc) {
        // Only an explicit false turns learning off; a setting that is absent or null counts as
        // on.
        const QVariant enabled = vqSettingsValue(*moc, u"sFeatureClassification");
        if (enabled.isValid() && !enabled.isNull() && !enabled.toBool())
            return std::nullopt;
    }
    const std::optional<QString> fingerprint = metaData();
    const std::optional<QString> ownUid = uid();
    // An empty fingerprint says nothing about likeness, so it must not match other documents, and
    // the uid is needed to leave this document out of the count.
    if (!fingerprint || fingerprint->isEmpty() || !ownUid)
        return std::nullopt;
    // The document's own contact is no evidence for itself, hence the uid condition. With three
    // other documents for contact A and one for B, the answer is A.
    return vqMostFrequentValue(
        QStringLiteral("contact"),
        platform::Predicate::fromFormat(u"(deleted_ <> TRUE AND archived <> TRUE) AND uid != %@ "
                                        u"AND contact != nil AND metaData == %@",
                                        {*ownUid, *fingerprint}));
}

namespace {

// Conditions are appended directly to this text, so each has to begin with a blank and AND.
constexpr QStringView activeDocuments = u"(deleted_ <> TRUE AND archived <> TRUE)";

// The unlocked documents matching the condition after the active-document prefix.
std::vector<std::shared_ptr<DocumentSchema>> unlockedDocuments(platform::ManagedObjectContext &moc,
                                                               const QString &condition,
                                                               const QVariantList &arguments)
{
    std::vector<std::shared_ptr<DocumentSchema>> documents;
    for (const platform::ManagedObjectPtr &record : vqFetch(
             moc, DocumentSchema::entityName.toString(),
             platform::Predicate::fromFormat(activeDocuments.toString() + condition, arguments))) {
        auto document = std::dynamic_pointer_cast<DocumentSchema>(record);
        // The lock depends on the settings record as well as on the document, so it is tested per
        // record here and not in the predicate.
        if (document && !document->vqIsLocked())
            documents.push_back(std::move(document));
    }
    return documents;
}

} // namespace

// Confirmation is tested first, which spares the settings lookup for unconfirmed documents.
// Without a context or a settings record the document counts as not locked.
bool DocumentSchema::vqIsLocked() const
{
    platform::ManagedObjectContext *moc = managedObjectContext();
    if (!moc || !confirmed())
        return false;
    const auto settings
        = vqGetRecordIncludingDeleted<SettingsSchema>(moc, SettingsSchema::singletonUid.toString());
    return settings && settings->sRevisionSafetyMode() != 0;
}

void DocumentSchema::vqApplyContact(const std::optional<QString> &contactUid, bool propagate,
                                    bool kindDefault)
{
    setContact(contactUid);
    std::optional<QString> category;
    platform::ManagedObjectContext *moc = managedObjectContext();
    if (contactUid) {
        category = vqMostFrequentValue(
            QStringLiteral("category"),
            platform::Predicate::fromFormat(
                activeDocuments.toString()
                    + QStringLiteral(" AND contact == %@ AND category != nil"),
                {*contactUid}));
        // Without a learnt category this document keeps the one it has, but the variable stays
        // empty, and the spread below then hands on the contact alone.
        if (category)
            setCategory(category);
        const auto contactRecord
            = kindDefault && moc ? vqGetRecord<ContactSchema>(moc, *contactUid) : nullptr;
        if (contactRecord) {
            const std::optional<QString> kind = contactRecord->doctype();
            // A contact may carry another doctype or none; neither equals one of these three, and
            // the document's kind then stays as it was.
            if (kind == defaultDoctypeUid || kind == creditDoctype || kind == debitDoctype)
                setVqDocType(*kind);
        }
    }
    const std::optional<QString> fingerprint = metaData();
    if (!propagate || !fingerprint || fingerprint->isEmpty() || !moc)
        return;
    // Only documents with neither contact nor category are fetched, so the spread does not
    // overwrite an assignment already made.
    for (const auto &document : unlockedDocuments(
             *moc, QStringLiteral(" AND contact == nil AND category == nil AND metaData == %@"),
             {*fingerprint})) {
        document->setContact(contactUid);
        document->setCategory(category);
    }
}

// The document's own category is set in any case, even to nothing. Clearing it is not spread, and
// without a contact there is no group of documents to spread to.
void DocumentSchema::vqPropagateCategoryToContactDocuments(
    const std::optional<QString> &categoryUid)
{
    setCategory(categoryUid);
    const std::optional<QString> contactUid = contact();
    platform::ManagedObjectContext *moc = managedObjectContext();
    if (!contactUid || !categoryUid || !moc)
        return;
    for (const auto &document : unlockedDocuments(
             *moc, QStringLiteral(" AND contact == %@ AND category == nil"), {*contactUid}))
        document->setCategory(categoryUid);
}
