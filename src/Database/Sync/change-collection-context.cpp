/*
 * Collects what a set of record changes means for the user interface and announces it in one go.
 * markUpdates() looks up each changed attribute in a fixed table and adds the result to flags and
 * lists of ids; postUpdateNotifications() turns these into notifications at the end. Marks only
 * accumulate, so many changes that concern the same view lead to one notification for it. All
 * marking must come before the posting, which neither clears nor changes the collected state.
 */
#include "Database/Sync/change-collection-context.h"

#include "Libs/Extensions/notification-names.h"
#include "Platform/Foundation/notification-center.h"

#include <QDateTime>
#include <QHash>

using namespace NotificationName;

namespace {

// One bit for each kind of update, so that a table row can combine several: tree | badge |
// entityCell is 1 + 4 + 256 = 261. A new mark needs a free bit and its own line in markUpdates().
enum Mark : unsigned {
    tree = 1u << 0,
    view = 1u << 1,
    badge = 1u << 2,
    count = 1u << 3,
    pdfView = 1u << 4,
    revision = 1u << 5,
    currency = 1u << 6,
    treeCell = 1u << 7,
    entityCell = 1u << 8,
};

// Which views a change of an attribute concerns.
const QHash<QString, unsigned> &marks()
{
    // Built on the first call and constant from then on; the language makes this initialisation
    // safe between threads. The keys must match the text given to markUpdates() exactly, case and
    // trailing underscore included.
    static const QHash<QString, unsigned> table = [] {
        const std::pair<const char *, unsigned> rows[] = {
            {"DocumentSchema.date", tree | pdfView},
            {"DocumentSchema.paymentDate", tree | badge | entityCell},
            {"DocumentSchema.archived", tree | view | badge | count},
            {"DocumentSchema.deleted_", tree | view | badge | count},
            {"DocumentSchema.doctype", view},
            {"DocumentSchema.confirmed", badge | revision | entityCell},
            {"DocumentSchema.star", badge | entityCell},
            {"DocumentSchema.asset", badge},
            {"DocumentSchema.importGroupDate", badge},
            {"DocumentSchema.gross", pdfView},
            {"DocumentSchema.tax", pdfView},
            {"DocumentSchema.iban", pdfView},
            {"DocumentSchema.title", pdfView},
            {"DocumentSchema.content", pdfView},
            {"DocumentSchema.currencyCode", currency | entityCell},
            {"DocumentSchema.statusCode", entityCell},
            {"DocumentSchema.amount", entityCell},
            {"ContactSchema.archived", tree},
            {"ContactSchema.deleted_", tree | view},
            {"ContactSchema.title", treeCell},
            {"ContactSchema.vatId", pdfView},
            {"CategorySchema.archived", tree},
            {"CategorySchema.deleted_", tree | view},
            {"CategorySchema.title", treeCell},
            {"TagSchema.archived", tree},
            {"TagSchema.deleted_", tree | view},
            {"TagSchema.title", treeCell},
            {"DocumentTypeSchema.title", tree},
            {"DocumentTypeSchema.archived", tree},
            {"DocumentTypeSchema.deleted_", tree},
            {"SettingsSchema.sImportDateRecent", tree | view},
            {"SettingsSchema.sShowContact", view},
            {"SettingsSchema.sShowCategory", view},
            {"SettingsSchema.sShowTag", view},
            {"SettingsSchema.sPaymentDateSignificant", view},
            {"SettingsSchema.sJournalViewPerYear", view},
            {"SettingsSchema.sFinancialYearDay", view},
            {"SettingsSchema.sFinancialYearMonth", view},
            {"SettingsSchema.sRevisionSafetyMode", revision},
            {"LocalSchema.lShowArchived", tree},
        };
        QHash<QString, unsigned> built;
        // A key listed twice would keep only its last row, as insert() replaces the value, so all
        // marks of an attribute belong in one row.
        for (const auto &[key, mark] : rows)
            built.insert(QString::fromLatin1(key), mark);
        return built;
    }();
    return table;
}

} // namespace

// The time is in whole seconds since the epoch and is taken at construction, not when changes are
// marked or posted.
ChangeCollectionContext::ChangeCollectionContext() : timestamp(QDateTime::currentSecsSinceEpoch())
{ }

void ChangeCollectionContext::markUpdates(const QString &key, const QString &uid)
{
    // An attribute without a row gives 0, and the call then changes nothing.
    // "DocumentSchema.confirmed" gives badge | revision | entityCell, so it sets updateBadge and
    // revisionSafety and adds the uid to updateEntityCells.
    const unsigned mark = marks().value(key);
    // Combined with |= so that a later attribute without this mark does not clear what an earlier
    // one set.
    updateTree |= (mark & tree) != 0;
    updateView |= (mark & view) != 0;
    updateBadge |= (mark & badge) != 0;
    documentCount |= (mark & count) != 0;
    updatePdfView |= (mark & pdfView) != 0;
    revisionSafety |= (mark & revision) != 0;
    currencyChange |= (mark & currency) != 0;
    // Cells are updated one by one, so here the uid is kept; the flags above do not record which
    // record caused them.
    if (mark & treeCell)
        updateTreeCells.append(uid);
    if (mark & entityCell)
        updateEntityCells.append(uid);
}

void ChangeCollectionContext::postUpdateNotifications() const
{
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    // Sent before the view notifications, and not at all when no item was collected.
    if (!changedItems.isEmpty())
        center.post(vqDidUpdateRecords, nullptr, {{objectKey, changedItems}});
    // Pairs each flag with its notification; their order here is the order of posting. The names
    // are held by reference, which is fine as the array lives only for this call.
    const std::pair<bool, const QString &> flags[] = {
        {updateTree, vqShouldUpdateTree},          {updateBadge, vqShouldUpdateBadge},
        {updatePdfView, vqShouldUpdatePDFView},    {documentCount, vqShouldCheckDocumentCount},
        {updateView, vqShouldUpdateView},          {revisionSafety, vqDidChangeRevisionSafetyMode},
        {currencyChange, vqDidChangeCurrencyUsed},
    };
    // However many changes set a flag, its notification goes out once, scoped to this context's
    // library.
    for (const auto &[set, name] : flags) {
        if (set)
            center.post(name, nullptr, scopedToLibrary(library));
    }
    // Tree cells get one notification for each uid, while the table cells below share a single one
    // that carries the whole list, so receivers must expect a different object in each.
    for (const QString &uid : updateTreeCells)
        center.post(vqShouldUpdateTreeCell, nullptr, {{objectKey, uid}});
    if (!updateEntityCells.isEmpty())
        center.post(vqShouldUpdateTableCell, nullptr, {{objectKey, updateEntityCells}});
}
