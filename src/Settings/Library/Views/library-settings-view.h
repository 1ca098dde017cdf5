#pragma once

#include "Settings/Library/library-settings-tab.h"

#include <QWidget>
#include <map>
#include <memory>

class LocalSchema;
class QAbstractButton;
class QKFolvaraLibrary;
class QScrollArea;
class QVBoxLayout;
class SettingsSchema;
class UserLogStore;

// The settings of one open library in its window: a large title, six tab buttons and the
// selected tab's content in a scroll view. The library is held weakly; its settings record,
// this device's record and its log are held for the view's life. A tab's content is made when
// it is first shown and kept, so switching tabs writes nothing; a tab first shown after the
// library has gone is empty. The log tab's button carries a warning mark while the log holds
// warnings or errors. Main thread only.
class LibrarySettingsView : public QWidget
{
    Q_OBJECT

public:
    explicit LibrarySettingsView(const std::shared_ptr<QKFolvaraLibrary> &library,
                                 QWidget *parent = nullptr);
    ~LibrarySettingsView() override;

    LibrarySettingsTab selectedTab() const { return m_selected; }
    void selectTab(LibrarySettingsTab tab);

    QAbstractButton *tabButton(LibrarySettingsTab tab) const;
    // The content of a tab once it has been shown, else null.
    QWidget *tabContent(LibrarySettingsTab tab) const;
    bool logTabShowsWarning() const;
    const std::shared_ptr<SettingsSchema> &settings() const { return m_settings; }

private:
    QWidget *makeContent(LibrarySettingsTab tab);
    void updateLogMark();

    std::weak_ptr<QKFolvaraLibrary> m_library;
    std::shared_ptr<SettingsSchema> m_settings;
    std::shared_ptr<LocalSchema> m_locals;
    std::shared_ptr<UserLogStore> m_logStore;
    LibrarySettingsTab m_selected = LibrarySettingsTab::general;
    std::map<LibrarySettingsTab, QAbstractButton *> m_buttons;
    std::map<LibrarySettingsTab, QWidget *> m_contents;
    QWidget *m_stack = nullptr;
    QVBoxLayout *m_pages = nullptr;
    QVBoxLayout *m_padded = nullptr; // the page row, then a stretch below short pages
    QScrollArea *m_scroll = nullptr;
};
