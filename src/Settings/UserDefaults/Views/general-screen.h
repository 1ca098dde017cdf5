#pragma once

#include "Settings/UserDefaults/vq-defaults.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QPushButton;

// The General pane: reminders, the clean-up of local data at quit, software updates. Every
// control stores its user default at once; nothing is applied later. The reminder settings
// take effect at the next start, where the reminders are set up.
class GeneralScreen : public QWidget
{
    Q_OBJECT

public:
    explicit GeneralScreen(QWidget *parent = nullptr);

    static constexpr int contentWidth = 600;

    // The software updater's interactive check, installed by the application once it has made
    // the updater; without it the check button does nothing.
    using UpdateCheck = std::function<void(bool beta)>;
    static void setUpdateCheck(UpdateCheck check);

    QCheckBox *reminderSwitch() const { return m_reminder; }
    QComboBox *reminderEndOfMenu() const { return m_endOf; }
    QComboBox *reminderPeriodMenu() const { return m_period; }
    QWidget *reminderRow() const { return m_reminderRow; }
    QCheckBox *cleanupSwitch() const { return m_cleanup; }
    QPushButton *checkButton() const { return m_check; }
    QCheckBox *automaticSwitch() const { return m_automatic; }
    QCheckBox *betaSwitch() const { return m_beta; }

private:
    const VqDefaults m_defaults;
    QCheckBox *m_reminder = nullptr;
    QWidget *m_reminderRow = nullptr;
    QComboBox *m_endOf = nullptr;
    QComboBox *m_period = nullptr;
    QCheckBox *m_cleanup = nullptr;
    QPushButton *m_check = nullptr;
    QCheckBox *m_automatic = nullptr;
    QCheckBox *m_beta = nullptr;
};
