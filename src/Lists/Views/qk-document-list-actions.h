#pragma once

#include "Libs/UI/Views/qk-menu-delegate.h"
#include "Lists/document-list-action-host.h"
#include "Lists/document-list-menu-rules.h"
#include "Platform/AppKit/command-router.h"

#include <QObject>
#include <QPointer>
#include <functional>

class QKTreeObject;
class QKeyEvent;
class QTableView;

// The document list's actions as one command target: the state actions, new entry and
// duplicate, files and sources, merge, print, share, sort and trash, each performed by its own
// unit, enabled and checked by the list's menu rules. It is also the menu delegate of the
// list's table: a right-click on a row outside the selection selects that row first, the row
// is this list's own (a merge never targets another list's document), and the context menu's
// items are shown or hidden by the rules before it opens. Questions are window-modal message
// boxes on the list's window. Main thread.
class QKDocumentListActions : public QObject,
                              public platform::CommandTarget,
                              public QKDocumentListActionHost,
                              public QKMenuDelegate
{
    Q_OBJECT
public:
    // What the actions need of the list controller.
    struct List
    {
        std::function<std::shared_ptr<QKFolvaraLibrary>()> library;
        std::function<Documents()> selected;
        std::function<Documents()> arranged;
        std::function<void(const Documents &)> select;
        std::function<QTableView *()> table;
        std::function<std::shared_ptr<QKTreeObject>()> node;
        std::function<QString()> sortField;
        std::function<bool()> sortAscending;
        std::function<void(const QString &)> setSortField;
        std::function<void(bool)> setSortAscending;
        std::function<bool()> canAdd;
    };

    explicit QKDocumentListActions(List list, QObject *parent = nullptr);

    // --- platform::CommandTarget
    bool handlesCommand(const QString &command) const override;
    bool validateCommand(const QString &command, QAction *item) const override;
    void performCommand(const QString &command, QObject *sender) override;

    // --- QKDocumentListActionHost
    std::shared_ptr<QKFolvaraLibrary> library() const override;
    Documents selectedDocuments() const override;
    Documents arrangedDocuments() const override;
    void selectDocuments(const Documents &documents) override;
    QObject *window() const override;
    void endEditing() override;
    void ask(const QString &title, const QString &message, const QStringList &buttons,
             std::function<void(int chosen)> answer) override;
    void inform(const QString &title, const QString &message) override;

    // --- QKMenuDelegate
    QMenu *menuForView(QWidget *view, QContextMenuEvent *event) override;
    void updateMenuVisibility(QMenu *menu) override;

    // The document of the row the context menu was last opened on in this list; none for a
    // click outside the rows.
    std::shared_ptr<DocumentSchema> clickedDocument() const;
    int lastContextMenuRow() const { return m_lastContextMenuRow; }
    // The table's context menu, made on first use; owned by this object.
    QMenu *contextMenu();
    // The share menu for the documents' files, open at `position` (global); none when there is
    // nothing to share (the user is told).
    QMenu *showShareMenu(const QPoint &position);

    // The list's own keys (Delete moves the selection to the trash, or out of it for good in
    // the trash; Ctrl+D duplicates; Ctrl+P prints), shown beside the context menu's items.
    // Whether the key is one of them, and running its first command that the rules enable for
    // the selection: answers whether one ran.
    static bool isListKey(const QKeyEvent &event);
    bool performKey(const QKeyEvent &event);

    QKDocumentListMenuRules::Input ruleInput() const;
    std::shared_ptr<QKTreeObject> node() const;
    void setSortAscending(bool ascending);

private:
    QWidget *windowWidget() const;

    List m_list;
    int m_lastContextMenuRow = -1;
    QPointer<QMenu> m_contextMenu;
};
