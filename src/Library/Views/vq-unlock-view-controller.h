#pragma once

#include "Libs/UI/Views/vq-view-controller-base.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QString>
#include <functional>
#include <optional>

// The password view of an encrypted library, in the window's loading overlay. Each attempt
// runs onUnlock on a thread of its own, one at a time; its answer comes back on the main
// thread: a wrong password shows the error line and clears the field, a right one turns the
// view into the loading view. Cancel runs onCancel, also while an attempt runs; an attempt
// that ends after the view has gone changes nothing. The typed text is overwritten in memory
// once an attempt has taken it. Main thread, except onUnlock.
class VqUnlockViewController : public VqViewControllerBase
{
    Q_OBJECT
public:
    explicit VqUnlockViewController(QObject *parent = nullptr);
    ~VqUnlockViewController() override;

    // Runs on the attempt's thread; true when the password is right.
    std::function<bool(const QString &password)> onUnlock;
    std::function<void()> onCancel;

    // The unlock button and Return in the field.
    void submit();
    bool isUnlocking() const { return m_unlocking; }
    bool unlockSucceeded() const { return m_succeeded; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    bool isCapsLockOn() const { return m_capsLockOn; }
    // Reads the caps-lock indicator (or the event's lock bit) and shows the warning row.
    void updateCapsLock(const std::optional<bool> &fromEvent = std::nullopt);

    QLineEdit *passwordField() const { return m_field; }

protected:
    QWidget *loadView() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void handleUnlockResult(bool unlocked);
    void updateControls();

    QPointer<QLineEdit> m_field;
    QPointer<QPushButton> m_unlockButton;
    QPointer<QLabel> m_error;
    QPointer<QWidget> m_capsRow;
    QPointer<QWidget> m_smallSpinner;
    QPointer<QStackedLayout> m_pages;
    bool m_unlocking = false;
    bool m_succeeded = false;
    bool m_capsLockOn = false;
    std::optional<QString> m_errorMessage;
};
