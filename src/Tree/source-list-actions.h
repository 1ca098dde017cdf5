#pragma once

#include "TreeObjects/qk-tree-object.h"

#include <QString>
#include <QStringView>
#include <functional>
#include <optional>

class BaseSchema;
class QKFolvaraLibrary;

namespace platform {
class ManagedObjectContext;
}

// The record and settings changes behind the source list's commands, shared by both window
// layouts. Record changes find the record by uid among all kinds (not deleted) and run through
// the library's database core: on the main thread in the main context, elsewhere in a private
// child of it, saved at once; a failure is logged there and dropped. Nothing here asks the
// user anything.
namespace sourcelist {

// Runs `change` on the record with `uid` and saves; false when there is no core, the core is
// closed, the record is gone or the change failed.
bool changeRecord(QKFolvaraLibrary *library, const QString &uid,
                  const std::function<void(BaseSchema &)> &change);

// The record of a node, in the library's main context; none when it is gone.
std::shared_ptr<BaseSchema> recordOf(QKFolvaraLibrary *library, const QString &uid);

// The record follows a title that its row's editor changed; logs why it cannot.
void setRecordTitleFromNode(QKFolvaraLibrary *library, const QKTreeObject *node);

// A new contact, category or tag with the empty title, saved; its uid, none without library.
std::optional<QString> addRecord(QKFolvaraLibrary *library, QStringView entityName);

// Archives the active records of the kind that no active document uses and saves once when
// one was archived. On the context's queue. The number archived.
enum class EmptyRecordKind { contacts, categories, tags };
int archiveEmptyRecords(platform::ManagedObjectContext &moc, EmptyRecordKind kind);

// The journal's period: only 1, 3, 4, 6 and 52 are stored; the context is saved either way.
void setJournalViewPerYear(QKFolvaraLibrary *library, int tag);
inline constexpr int journalPeriodTags[] = {1, 3, 4, 6, 52};
// The recent-imports window starts now (or the default 24 hours for `reset24h`).
void resetRecentList(QKFolvaraLibrary *library, bool reset24h);
void setPaymentDateSignificant(QKFolvaraLibrary *library, bool significant);
// Inverts the device's "show archived" switch (true when the device has no record yet) and
// saves; the new value, none without library.
std::optional<bool> toggleArchiveVisibility(QKFolvaraLibrary *library);

} // namespace sourcelist
