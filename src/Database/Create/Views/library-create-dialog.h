#pragma once

#include "Database/Create/state-create.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class VqLibraryCreatePanel;
class VqLibraryCreateView;

// Checks the request's password settings when the user confirms; holds the state weakly, so a
// gone request lets the panel end.
class VqLibraryCreatePanelDelegate
{
public:
    explicit VqLibraryCreatePanelDelegate(std::weak_ptr<StateCreate> state)
        : state(std::move(state))
    { }

    // None to confirm; otherwise the localised "s.passwordMismatch" (error domain
    // "VqLibraryCreate", code 1), for an empty password as for a differing confirmation.
    std::optional<QString> validateUrl(const QUrl &url) const;

    std::weak_ptr<StateCreate> state;
};

// The one dialog through which every new, generated, copied and migrated library gets its
// location: a save panel with the creation form, for one request at a time. When the user
// confirms, whatever is at the chosen location goes to the trash and the caller's completion
// gets the location and the request's state; the dialog itself writes no library. Switching
// between package and folder replaces the panel by one at the same place, in the same folder,
// with the name converted. A new request closes a panel still open; its caller is never called.
// Main thread; made at first use and never released.
class VqLibraryCreateDialog : public QObject
{
    Q_OBJECT

public:
    using Completion = std::function<void(const QUrl &url, std::shared_ptr<StateCreate> state)>;

    static VqLibraryCreateDialog &shared();

    // Starts a request. `title` and `prompt` replace the panel's window title and confirm
    // button text; `initialName` (without extension) is the proposed name. The completion runs
    // at most once, on a confirmed location that is free.
    void show(StateCreateMode mode, bool isPackage, const std::optional<QString> &title,
              const std::optional<QString> &prompt, const std::optional<QString> &initialName,
              Completion completion);
    // Ends the request without calling anyone.
    void reset();

    VqLibraryCreatePanel *currentPanel() const;
    VqLibraryCreateView *currentForm() const;
    std::shared_ptr<StateCreate> currentState() const { return m_state; }

private:
    VqLibraryCreateDialog() = default;

    void showPanel();
    void switchStorageType();
    void panelFinished(int result);
    // Closes the panel without running its completion.
    void dismissPanel();

    QPointer<VqLibraryCreatePanel> m_currentPanel;
    QMetaObject::Connection m_cancellable;
    std::optional<QRect> m_savedFrame;
    std::optional<QString> m_savedDirectoryURL;
    std::optional<QString> m_savedNameFieldString;
    // Shared with the panel's validator, which may outlive a reset by a turn of the loop.
    std::shared_ptr<VqLibraryCreatePanelDelegate> m_panelDelegate;

    // The request.
    std::shared_ptr<StateCreate> m_state;
    std::optional<QString> m_title;
    std::optional<QString> m_prompt;
    Completion m_completion;
    quint64 m_request = 0; // counts requests, so a deferred switch finds out it is stale
};
