/*
 * Carries out the source list's edits on a library: renaming, adding and archiving records, and
 * switching view settings. Most functions take a context or settings object from the library and
 * give up without a change when it is missing; archiveEmptyRecords() is handed its context
 * instead. Values are written inside performAndWait(), so a result captured by reference is ready
 * when the call returns. The settings functions and the archiving save their context themselves,
 * while changeRecord() and addRecord() make no save call of their own.
 */
#include "Tree/source-list-actions.h"

#include "Database/CoreData/context-helpers.h"
#include "Database/CoreData/core-data-manager.h"
#include "Database/Schema/base-schema.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/local-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Library/qk-folvara-library.h"
#include "Libs/LoggingCommon/logger.h"

#include <QDateTime>
#include <QSet>
#include <algorithm>

namespace sourcelist {

namespace {

// The parentheses keep the condition whole when archiveEmptyRecords() appends a further " AND ..."
// to it.
const QString activePredicate = QStringLiteral("(deleted_ <> TRUE AND archived <> TRUE)");

} // namespace

// True means that the record was found and `change` ran, not that a value differs afterwards.
// False covers a missing library, a closed core and an unknown uid alike. The record is handed
// over for the length of the call.
bool changeRecord(QKFolvaraLibrary *library, const QString &uid,
                  const std::function<void(BaseSchema &)> &change)
{
    const std::shared_ptr<VqCoreDataManager> core = library ? library->core() : nullptr;
    if (!core || core->closed())
        return false;
    bool found = false;
    core->performAndWait([&](platform::ManagedObjectContext &moc) {
        if (const auto record = vqGetRecord<BaseSchema>(&moc, uid)) {
            change(*record);
            found = true;
        }
    });
    return found;
}

// Reads through the main context, whereas changeRecord() works in the context that the core passes
// in. Null stands for no library, no context or no such record.
std::shared_ptr<BaseSchema> recordOf(QKFolvaraLibrary *library, const QString &uid)
{
    const auto moc = library ? library->mainContext() : nullptr;
    return moc ? vqGetRecord<BaseSchema>(moc.get(), uid) : nullptr;
}

void setRecordTitleFromNode(QKFolvaraLibrary *library, const QKTreeObject *node)
{
    if (!node) {
        vqLog().warning(
            QStringLiteral("Invalid notification object for handleUpdateTreeNodeTitle"));
        return;
    }
    if (!library || !library->core()) {
        vqLog().warning(QStringLiteral("No moc in library for handleUpdateTreeNodeTitle"));
        return;
    }
    // The node's uid is the key for the lookup below, so a node without its own cannot be matched
    // to a record.
    if (!node->hasOwnUid()) {
        vqLog().warning(QStringLiteral("Tree object missing uid or title"));
        return;
    }
    const QString title = node->title();
    changeRecord(library, node->uid(), [&](BaseSchema &record) {
        // An edit that ends with the same title leaves the record untouched.
        if (record.title() != title)
            record.setTitle(title);
    });
}

std::optional<QString> addRecord(QKFolvaraLibrary *library, QStringView entityName)
{
    const auto moc = library ? library->mainContext() : nullptr;
    if (!moc)
        return std::nullopt;
    std::optional<QString> uid;
    moc->performAndWait([&] {
        // Caught inside the block, so the exception does not pass through performAndWait(); uid
        // stays empty and the caller gets nullopt.
        try {
            const auto record = vqInsertRecordObject(*moc, entityName, std::nullopt, QString());
            uid = record ? record->uid() : std::nullopt;
        } catch (const std::exception &error) {
            vqLog().warning(QStringLiteral("#mainvc add record failed: ")
                            + QString::fromUtf8(error.what()));
        }
    });
    return uid;
}

// Archives each active record of one kind that no active document uses, and returns how many it
// marked. Deleted or archived documents do not count as use: a category found only on an archived
// document is itself archived.
int archiveEmptyRecords(platform::ManagedObjectContext &moc, EmptyRecordKind kind)
{
    struct Rule
    {
        QString entity;
        QString documentKey; // empty for tags, which documents list in a text
        QString logName;
    };
    // The kind's numeric value is the index into this table, so the rows must keep the order of
    // the enumerators and a new kind needs a row of its own.
    static const Rule rules[] = {
        {QStringLiteral("ContactSchema"), QStringLiteral("contact"), QStringLiteral("contacts")},
        {QStringLiteral("CategorySchema"), QStringLiteral("category"),
         QStringLiteral("categories")},
        {QStringLiteral("TagSchema"), QString(), QStringLiteral("tags")},
    };
    const Rule &rule = rules[static_cast<int>(kind)];
    const auto active = platform::Predicate::fromFormat(activePredicate);
    QSet<QString> usedTags;
    // Tags have no document key to query by, so the uids in use are gathered once from all active
    // documents and then looked up in the set.
    if (kind == EmptyRecordKind::tags) {
        for (const auto &object : vqFetch(moc, QStringLiteral("DocumentSchema"), active)) {
            if (const auto document = std::dynamic_pointer_cast<DocumentSchema>(object)) {
                const QStringList tags = document->vqTagsUIDList();
                usedTags.unite(QSet<QString>(tags.begin(), tags.end()));
            }
        }
    }
    int archived = 0;
    for (const auto &object : vqFetch(moc, rule.entity, active)) {
        const auto record = std::dynamic_pointer_cast<BaseSchema>(object);
        const std::optional<QString> uid = record ? record->uid() : std::nullopt;
        // Without a uid its use cannot be checked, so the record is left as it is.
        if (!uid)
            continue;
        bool used;
        if (kind == EmptyRecordKind::tags) {
            used = usedTags.contains(*uid);
        } else {
            // %K takes the key and %@ the value: for a contact with uid "c1" the added condition
            // is contact == "c1". This runs one count per record.
            used = vqCount(moc, QStringLiteral("DocumentSchema"),
                           platform::Predicate::fromFormat(activePredicate
                                                               + QStringLiteral(" AND %K == %@"),
                                                           {rule.documentKey, *uid}))
                > 0;
        }
        if (used)
            continue;
        moc.performAndWait([&] { record->setVqIsArchived(true); });
        ++archived;
    }
    // With nothing marked there is neither a log line nor a save.
    if (archived > 0) {
        vqLog().info(QStringLiteral("Archived %1 empty %2").arg(archived).arg(rule.logName));
        vqSaveAndHandleError(moc);
    }
    return archived;
}

void setJournalViewPerYear(QKFolvaraLibrary *library, int tag)
{
    const auto settings = library ? library->settingsShare() : nullptr;
    const auto moc = library ? library->mainContext() : nullptr;
    if (!settings || !moc)
        return;
    // A tag that is not listed leaves the setting as it was, though the save below still runs; the
    // cast therefore only sees listed values.
    if (std::find(std::begin(journalPeriodTags), std::end(journalPeriodTags), tag)
        != std::end(journalPeriodTags))
        moc->performAndWait([&] { settings->setSJournalViewPerYear(static_cast<qint16>(tag)); });
    vqSaveAndHandleError(*moc);
}

void resetRecentList(QKFolvaraLibrary *library, bool reset24h)
{
    const auto moc = library ? library->mainContext() : nullptr;
    if (!moc)
        return;
    const auto settings = library->settingsShare();
    // The date is written only while the library is ready: 0 for reset24h, otherwise the present
    // time in seconds since the epoch. The save does not depend on this condition.
    if (library->libraryState() == LibraryState::ready && settings) {
        const float value
            = reset24h ? 0.0f : static_cast<float>(QDateTime::currentSecsSinceEpoch());
        moc->performAndWait([&] { settings->setSImportDateRecent(value); });
    }
    vqSaveAndHandleError(*moc);
}

void setPaymentDateSignificant(QKFolvaraLibrary *library, bool significant)
{
    const auto settings = library ? library->settingsShare() : nullptr;
    const auto moc = library ? library->mainContext() : nullptr;
    if (!settings || !moc)
        return;
    moc->performAndWait([&] { settings->setSPaymentDateSignificant(significant); });
    vqSaveAndHandleError(*moc);
}

// Returns the new value, so a stored false becomes true and true is returned; nullopt means that
// there was no main context and nothing changed.
std::optional<bool> toggleArchiveVisibility(QKFolvaraLibrary *library)
{
    const auto moc = library ? library->mainContext() : nullptr;
    if (!moc)
        return std::nullopt;
    const auto local = library->settingsLocal();
    const bool value = local ? !local->lShowArchived() : true;
    if (local)
        moc->performAndWait([&] { local->setLShowArchived(value); });
    vqSaveAndHandleError(*moc);
    return value;
}

} // namespace sourcelist
