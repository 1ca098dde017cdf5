#pragma once

#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QTableView>

class QKMenuDelegate;

// What a table knows of a column beyond its model: the title of its item in the header
// menu, and an image shown in its header instead of the title.
struct QKTableColumn
{
    QString altTitle;
    QString imageName;
};

// A table whose header has a menu of its columns (checked while visible; choosing an item
// shows or hides the column), whose context menu comes from a menu delegate (an answer of
// none keeps the previous menu), whose data cells write digits with equal advance, and
// which moves its selection up and down without losing the keyboard focus: the focused
// widget's "tag" (or its nearest tagged ancestor's, else 1001) gets the focus back. Main
// thread only.
class QKTableView : public QTableView
{
    Q_OBJECT
public:
    explicit QKTableView(QWidget *parent = nullptr);

    // Held weakly: a QObject that also derives from QKMenuDelegate.
    void setMenuDelegate(QObject *delegate) { m_menuDelegate = delegate; }
    QKMenuDelegate *menuDelegate() const;

    void setColumnInfo(int column, const QKTableColumn &info);
    QKTableColumn columnInfo(int column) const { return m_columns.value(column); }

    // The header menu, made anew from the model's columns.
    QMenu *makeHeaderMenu();
    QMenu *headerMenu() const { return m_headerMenu; }
    // Checks follow the columns' visibility; the delegate may change the items first.
    void updateHeaderMenu(QMenu *menu);
    QMenu *contextMenu() const { return m_contextMenu; }

    int focusedTag() const;
    void restoreFocus(int tag);
    void selectPreviousRow();
    void selectNextRow();

    void setModel(QAbstractItemModel *model) override;

Q_SIGNALS:
    // A column was shown or hidden from the header menu (a header that resizes its sections
    // itself may not report a hidden one as resized).
    void columnHiddenChanged(int column, bool hidden);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void moveSelection(int step);

    QPointer<QObject> m_menuDelegate;
    QHash<int, QKTableColumn> m_columns;
    QPointer<QMenu> m_headerMenu;
    QPointer<QMenu> m_contextMenu;
};

// The font itself when its digits all have the same advance; otherwise a font of the same
// size whose digits do (the platform's font features cannot ask for tabular digits).
QFont vqTabularDigitsFont(const QFont &font);
