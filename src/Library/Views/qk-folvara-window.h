#pragma once

#include "Libs/UI/Views/qk-window.h"
#include "Platform/AppKit/command-router.h"

#include <QString>
#include <memory>

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;

namespace platform {
class UndoManager;
}

// The classic library window. It takes dropped documents (whatever the pasteboard reader
// knows) and hands them to the reader with its library; it shows or hides its title as the
// user default "showWindowTitle" says; it reports modifier-key changes; and it answers a few
// menu items itself: the toolbar toggle (always off, hidden the first time it is shown),
// Undo and Redo (only with the library's undo manager).
//
// The content views and controllers that must receive commands while the search field has
// the focus join the window's supplemental targets (platform::SupplementalTargets). Main
// thread only.
class QKFolvaraWindow : public QKWindow, public platform::CommandTarget
{
    Q_OBJECT
public:
    explicit QKFolvaraWindow(QWidget *parent = nullptr);
    ~QKFolvaraWindow() override;

    // Set while the import menu is open: the window then receives images and PDF from the
    // system's capture services (none on this platform).
    bool allowContinuity() const { return m_allowContinuity; }
    void setAllowContinuity(bool allow) { m_allowContinuity = allow; }

    // With no sender applies the user default at once; with a sender on the next turn.
    void doUpdateWindowTitle(QObject *sender = nullptr);
    bool isTitleVisible() const { return m_titleVisible; }
    // The document's display name, shown while the title is visible.
    void setDocumentTitle(const QString &title);

    void registerDragTypes();
    // Ends editing, takes no more drops and forgets the supplemental targets.
    void prepareClose();

    bool handlesCommand(const QString &command) const override;
    bool validateCommand(const QString &command, QAction *item) const override;
    void performCommand(const QString &command, QObject *sender) override;

    static inline const QString toggleToolbarShown = QStringLiteral("toggleToolbarShown:");
    static inline const QString updateWindowTitle = QStringLiteral("doUpdateWindowTitle:");

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool event(QEvent *event) override;

private:
    // The copy action for a pasteboard the reader knows, else none (logged).
    bool acceptsDrag(QDropEvent *event) const;
    std::shared_ptr<platform::UndoManager> undoManager() const;

    bool m_allowContinuity = false;
    bool m_titleVisible = true;
    QString m_documentTitle;
};
