#pragma once

#include "Export/column-config.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class QKFolvaraLibrary;

// The observable column list that the column editors bind to: the defaults of its library
// (currency and tax rates) with a saved list merged in. Every edit through it ends with
// notifyChange(), which hands the whole list in its saved form to onChange; the owner stores
// it. Holds the library weakly. Main thread.
class ColumnsConfigViewModel : public QObject
{
    Q_OBJECT
public:
    explicit ColumnsConfigViewModel(std::weak_ptr<QKFolvaraLibrary> library,
                                    QObject *parent = nullptr);

    const QList<ColumnConfig> &columns() const { return m_columns; }

    // The defaults with `saved` merged in; without a library nothing changes. Posts
    // columnsChanged, not onChange: loading is no edit.
    void loadColumns(const std::optional<QVariantList> &saved);
    // Shows these columns as they are (a list made elsewhere); no notice either.
    void setColumns(QList<ColumnConfig> columns);

    // Edits, each followed by notifyChange() when it changed something (a move or a title
    // set by Return notifies even when it leaves the list as it was, as the editor asked).
    void updateTitle(const QString &columnId, const QString &title);
    void setHidden(const QString &columnId, bool hidden);
    // Moves the column at `from` to stand at `to` (indexes in the list before the move).
    void moveColumn(int from, int to);

    void notifyChange();
    QVariantList columnDictionaries() const;

    std::function<void(const QVariantList &)> onChange;

Q_SIGNALS:
    void columnsChanged();

private:
    std::weak_ptr<QKFolvaraLibrary> m_library;
    QList<ColumnConfig> m_columns;
};

// The default columns of a library: its currency and the tax rates of its shared settings.
QList<ColumnConfig> defaultColumnsOfLibrary(const QKFolvaraLibrary &library);
