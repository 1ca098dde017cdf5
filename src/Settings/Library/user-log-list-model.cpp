/*
 * Turns a log store into a filtered list with the newest entry on top. Each change of the store is
 * compared with what was seen last: entries added at its end are filtered and inserted at the top,
 * while other changes rebuild the rows within a model reset. The count and id that mark the last
 * seen entry refer to the unfiltered store, not to the rows.
 */
#include "Settings/Library/user-log-list-model.h"

#include "Platform/Foundation/date-format.h"

#include <QUrl>
#include <algorithm>

namespace {

// Newest first; entries of the same moment keep the order in which they were added.
void sortNewestFirst(QList<UserLogEntry> &entries)
{
    // Reversing first decides ties, as the stable sort leaves equal dates alone: A then B added at
    // the same moment come out as B, A.
    std::reverse(entries.begin(), entries.end());
    std::stable_sort(entries.begin(), entries.end(),
                     [](const UserLogEntry &a, const UserLogEntry &b) { return a.date > b.date; });
}

} // namespace

UserLogListModel::UserLogListModel(std::shared_ptr<UserLogStore> store, QObject *parent)
    : QAbstractListModel(parent), m_store(std::move(store))
{
    if (m_store)
        connect(m_store.get(), &UserLogStore::entriesChanged, this,
                &UserLogListModel::storeChanged);
    rebuild();
}

void UserLogListModel::setFilter(UserLogFilter filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    beginResetModel();
    rebuild();
    endResetModel();
}

// Must agree with what the store returns for the same minimum, or appended rows would differ from
// rebuilt ones.
bool UserLogListModel::passes(const UserLogEntry &entry) const
{
    const auto minimum = minimumLevel(m_filter);
    return !minimum || entry.level >= *minimum;
}

// Except in the constructor, callers must wrap this in a model reset, since it replaces all rows.
void UserLogListModel::rebuild()
{
    m_rows.clear();
    m_seen = 0;
    m_lastSeenId = {};
    if (!m_store)
        return;
    m_rows = m_store->entries(minimumLevel(m_filter));
    sortNewestFirst(m_rows);
    const auto &all = m_store->entries();
    m_seen = all.size();
    if (!all.isEmpty())
        m_lastSeenId = all.last().id;
}

void UserLogListModel::storeChanged()
{
    const auto &all = m_store->entries();
    // With 3 entries seen, the list has only grown if it still has at least 3 and the third has
    // the remembered id. The test for 0 comes first so that at(-1) is never reached.
    const bool appended
        = all.size() >= m_seen && (m_seen == 0 || all.at(m_seen - 1).id == m_lastSeenId);
    if (!appended) {
        beginResetModel();
        rebuild();
        endResetModel();
        return;
    }
    QList<UserLogEntry> added;
    for (qsizetype i = m_seen; i < all.size(); ++i)
        if (passes(all.at(i)))
            added.append(all.at(i));
    // Moves on even when the filter hides all the new entries, so they aren't looked at again.
    m_seen = all.size();
    if (!all.isEmpty())
        m_lastSeenId = all.last().id;
    if (added.isEmpty())
        return;
    sortNewestFirst(added);
    // After sorting, the last of the added entries is their oldest. An equal date may still go on
    // top.
    if (!m_rows.isEmpty() && added.constLast().date < m_rows.constFirst().date) {
        // An entry older than the newest row belongs further down: place it by a rebuild.
        beginResetModel();
        rebuild();
        endResetModel();
        return;
    }
    beginInsertRows({}, 0, int(added.size()) - 1);
    m_rows = added + m_rows;
    endInsertRows();
}

int UserLogListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QUrl UserLogListModel::linkOf(const UserLogEntry &entry)
{
    // Only a real QUrl counts; a string that looks like an address gives no link.
    if (entry.userInfo.typeId() != QMetaType::QUrl)
        return {};
    return entry.userInfo.toUrl();
}

// Days are compared in local time, so midnight is the user's own.
QString UserLogListModel::timestampText(int row) const
{
    const QDateTime date = m_rows.at(row).date.toLocalTime();
    const bool sameDayAsRowAbove
        = row > 0 && m_rows.at(row - 1).date.toLocalTime().date() == date.date();
    // The day and the time in the styles of lists and panels, the time with its seconds.
    const QString time = platform::formatMediumTime(date);
    if (sameDayAsRowAbove)
        return time;
    return platform::formatDateInStyle(date, platform::DateStyle::shortStyle, false)
        + QLatin1Char(' ') + time;
}

QVariant UserLogListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const UserLogEntry &entry = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return entry.message;
    case levelRole:
        return int(entry.level);
    case timestampRole:
        return timestampText(index.row());
    case linkRole: {
        const QUrl link = linkOf(entry);
        // An invalid URL inside a QVariant would still be a valid variant, and the delegate tests
        // just that to decide on the help symbol.
        return link.isValid() ? QVariant(link) : QVariant();
    }
    default:
        return {};
    }
}
