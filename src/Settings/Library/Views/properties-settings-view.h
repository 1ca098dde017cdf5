#pragma once

#include <QWidget>
#include <memory>

class QCheckBox;
class QComboBox;
class QKFolvaraLibrary;
class QKSegmentedControl;
class SettingsSchema;

// The properties tab of the library settings: the journal (which date counts, the period
// length, the start of the financial year) and the fields the document views show. Controls
// write their attribute at once; day and month of the financial year are stored as chosen,
// not checked against each other. It keeps showing its record after the library has gone.
class PropertiesSettingsView : public QWidget
{
    Q_OBJECT

public:
    PropertiesSettingsView(const std::shared_ptr<QKFolvaraLibrary> &library,
                           std::shared_ptr<SettingsSchema> settings, QWidget *parent = nullptr);

    QKSegmentedControl *significantDateControl() const { return m_date; }
    QComboBox *journalMenu() const { return m_journal; }
    QComboBox *financialYearDayMenu() const { return m_day; }
    QComboBox *financialYearMonthMenu() const { return m_month; }
    QCheckBox *checkboxFor(const QString &key) const;

private:
    std::weak_ptr<QKFolvaraLibrary> m_library;
    std::shared_ptr<SettingsSchema> m_settings;
    QKSegmentedControl *m_date = nullptr;
    QComboBox *m_journal = nullptr;
    QComboBox *m_day = nullptr;
    QComboBox *m_month = nullptr;
};
