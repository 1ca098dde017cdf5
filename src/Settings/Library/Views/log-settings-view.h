#pragma once

#include "Settings/Library/user-log-filter.h"

#include <QWidget>
#include <memory>

class QKFolvaraLibrary;
class QKSegmentedControl;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class UserLogListModel;
class UserLogStore;

// The log tab of the library settings: the library's user log as coloured rows, narrowed by a
// filter (which starts at "all" each time the tab is built and is kept nowhere), cleared at
// once without asking, plus the integrity check (queued with the library's imports, its
// findings arriving in this log) and the support form with the application's logs attached.
// The library is held weakly; the store is held, so the rows stay after the library has
// gone, while Verify then does nothing. Main thread only.
class LogSettingsView : public QWidget
{
    Q_OBJECT

public:
    LogSettingsView(const std::shared_ptr<QKFolvaraLibrary> &library,
                    std::shared_ptr<UserLogStore> logStore, QWidget *parent = nullptr);
    ~LogSettingsView() override;

    UserLogFilter selectedFilter() const;
    void setSelectedFilter(UserLogFilter filter);

    // The actions of the buttons.
    void verify();
    void showSupportForm();
    void clearLog();

    QKSegmentedControl *filterPicker() const { return m_filter; }
    QPushButton *verifyButton() const { return m_verify; }
    QPushButton *supportButton() const { return m_support; }
    QPushButton *clearButton() const { return m_clear; }
    QListView *listView() const { return m_list; }
    QLabel *emptyLabel() const { return m_empty; }
    UserLogListModel *model() const { return m_model; }
    // Whether the empty text shows in place of the list.
    bool showsEmptyText() const;

private:
    void refresh();

    std::weak_ptr<QKFolvaraLibrary> m_library;
    std::shared_ptr<UserLogStore> m_store;
    UserLogListModel *m_model = nullptr;
    QKSegmentedControl *m_filter = nullptr;
    QPushButton *m_verify = nullptr;
    QPushButton *m_support = nullptr;
    QPushButton *m_clear = nullptr;
    QStackedWidget *m_stack = nullptr;
    QListView *m_list = nullptr;
    QLabel *m_empty = nullptr;
};
