#pragma once

#include "Settings/Library/user-log-filter.h"

#include <QAbstractListModel>
#include <memory>

// The rows of the log tab: the entries of one library's log that pass the filter, newest first.
// The top row of each calendar day (compared with the row above it in the filtered list)
// shows date and time, the rows below it of that day the time alone. Appends arrive as row
// insertions at the top, so a long log is not rebuilt per message; anything else (a clear, an
// entry older than the newest row) resets.
// The store is held for the model's life, so the rows stay after their library has closed.
// Main thread only, like the store.
class UserLogListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        levelRole = Qt::UserRole + 1, // int of UserLogLevel
        timestampRole, // QString
        linkRole, // QUrl, only for an entry whose userInfo is a URL
    };

    explicit UserLogListModel(std::shared_ptr<UserLogStore> store, QObject *parent = nullptr);

    UserLogFilter filter() const { return m_filter; }
    void setFilter(UserLogFilter filter);
    const std::shared_ptr<UserLogStore> &store() const { return m_store; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    const UserLogEntry &entryAt(int row) const { return m_rows.at(row); }
    QString timestampText(int row) const;
    static QUrl linkOf(const UserLogEntry &entry);

private:
    void rebuild();
    void storeChanged();
    bool passes(const UserLogEntry &entry) const;

    std::shared_ptr<UserLogStore> m_store;
    UserLogFilter m_filter = UserLogFilter::all;
    QList<UserLogEntry> m_rows;
    // How much of the store's list the rows reflect, and the id of its last entry then.
    qsizetype m_seen = 0;
    QUuid m_lastSeenId;
};
