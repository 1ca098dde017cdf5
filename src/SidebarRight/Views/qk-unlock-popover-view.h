#pragma once

#include <QWidget>
#include <functional>

class QPushButton;

// The content of the popover shown before unlocking a locked document: the warning and the
// unlock button, 280 points wide.
class QKUnlockPopoverView : public QWidget
{
    Q_OBJECT
public:
    explicit QKUnlockPopoverView(std::function<void()> onUnlock, QWidget *parent = nullptr);

    QPushButton *unlockButton() const { return m_unlock; }

private:
    QPushButton *m_unlock = nullptr;
};
