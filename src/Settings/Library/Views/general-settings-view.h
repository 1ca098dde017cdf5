#pragma once

#include <QWidget>
#include <memory>

class LocalSchema;
class QCheckBox;
class QComboBox;
class QKFolvaraLibrary;
class QKSegmentedControl;
class QLineEdit;
class SettingsSchema;

// The general tab of the library settings: this device's name, revision safety, duplicate
// detection, exchange rates, the document defaults and the recognition features. Every
// control writes its attribute into the library's records the moment it changes; nothing is
// confirmed or compared, and revision safety goes on and off as often as the user likes.
// Without a library the tab is empty.
class GeneralSettingsView : public QWidget
{
    Q_OBJECT

public:
    GeneralSettingsView(const std::shared_ptr<QKFolvaraLibrary> &library,
                        std::shared_ptr<SettingsSchema> settings,
                        std::shared_ptr<LocalSchema> locals, QWidget *parent = nullptr);

    QLineEdit *deviceTitleField() const { return m_deviceTitle; }
    QKSegmentedControl *revisionSafetyControl() const { return m_revisionSafety; }
    QCheckBox *switchFor(const QString &key) const;
    QComboBox *featurePagesMenu() const { return m_pages; }
    QComboBox *dateFormatMenu() const { return m_dateFormat; }

private:
    std::weak_ptr<QKFolvaraLibrary> m_library;
    std::shared_ptr<SettingsSchema> m_settings;
    std::shared_ptr<LocalSchema> m_locals;
    QLineEdit *m_deviceTitle = nullptr;
    QKSegmentedControl *m_revisionSafety = nullptr;
    QComboBox *m_pages = nullptr;
    QComboBox *m_dateFormat = nullptr;
};
