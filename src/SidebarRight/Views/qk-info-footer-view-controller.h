#pragma once

#include "Libs/UI/Views/qk-segmented-control.h"
#include "Libs/UI/Views/vq-view-controller-base.h"
#include "Platform/AppKit/popover.h"
#include "SidebarRight/Props/info-footer-state.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <functional>
#include <memory>

class DocumentSchema;
class SettingsSchema;

// The footer strip's content for one document: the state element (progress while busy, the
// unlock button while locked, the confirm or finalize button while open, nothing once
// confirmed) and the switch between fields and history. It follows the document's and the
// settings' changes by itself. While shown it watches the Option (Alt) key: over a receipt
// with the payment row shown the confirm button then reads "Confirm and Paid", and only then
// does pressing it confirm as paid. Main thread only.
class QKInfoFooterView : public QWidget
{
    Q_OBJECT
public:
    struct Callbacks
    {
        std::function<void(bool paid)> onConfirm;
        std::function<void()> onUnlock;
        std::function<void()> onToggleHistory;
    };

    QKInfoFooterView(std::shared_ptr<DocumentSchema> doc, std::shared_ptr<SettingsSchema> settings,
                     bool showPayment, bool showingHistory, Callbacks callbacks,
                     QWidget *parent = nullptr);
    ~QKInfoFooterView() override;

    InfoFooterElement element() const { return m_element; }
    bool optionKeyDown() const { return m_optionKeyDown; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *unlockButton() const { return m_unlock; }
    QProgressBar *progress() const { return m_progress; }
    // Says that a confirmed document, which no button stands for, is confirmed.
    QLabel *confirmedLabel() const { return m_confirmed; }
    QKSegmentedControl *historySwitch() const { return m_switch; }
    platform::Popover *unlockPopover() const { return m_popover; }
    bool showUnlockPopover() const;

    // Shows the element and texts for the records now.
    void showState();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void pressedConfirm();
    void pressedUnlockInPopover();
    void stopMonitoringFlags();

    std::shared_ptr<DocumentSchema> m_doc;
    std::shared_ptr<SettingsSchema> m_settings;
    bool m_showPayment = false;
    bool m_showingHistory = false;
    Callbacks m_callbacks;
    InfoFooterElement m_element = InfoFooterElement::none;
    InfoConfirmAction m_confirmAction;
    bool m_optionKeyDown = false;
    bool m_flagsMonitor = false;
    QList<quint64> m_docObservers;
    QList<quint64> m_settingsObservers;
    QPointer<QProgressBar> m_progress;
    QPointer<QPushButton> m_unlock;
    QPointer<QPushButton> m_confirm;
    QPointer<QLabel> m_confirmed;
    QPointer<QKSegmentedControl> m_switch;
    QPointer<platform::Popover> m_popover;
};

// Holds the footer strip of the info panel; the panel hands it the document, the settings
// record and its flags, then calls reload(). Without a document or settings record the strip
// stays as it is. Main thread only.
class QKInfoFooterViewController : public VqViewControllerBase
{
    Q_OBJECT
public:
    explicit QKInfoFooterViewController(QObject *parent = nullptr);

    std::shared_ptr<DocumentSchema> doc;
    std::shared_ptr<SettingsSchema> settings;
    bool showPayment = false;
    bool showingHistory = false;
    std::function<void(bool paid)> onConfirm;
    std::function<void()> onUnlock;
    std::function<void()> onToggleHistory;

    void reload();
    QKInfoFooterView *hostingView() const { return m_hostingView; }

protected:
    QWidget *loadView() override;

private:
    QPointer<QKInfoFooterView> m_hostingView;
};
