#pragma once

#include <QWidget>
#include <memory>

class QKFolvaraLibrary;
class QKSettingsReference;
class QKSettingsTrackedFolders;
class QLineEdit;
class SettingsSchema;

// Pages of the library settings that frame a part built elsewhere or a few plain fields.

// The watched folders of this machine: an explanation over the folder list.
class ObservedFoldersSettingsView : public QWidget
{
    Q_OBJECT
public:
    explicit ObservedFoldersSettingsView(const std::shared_ptr<QKFolvaraLibrary> &library,
                                         QWidget *parent = nullptr);
    ~ObservedFoldersSettingsView() override;
    QKSettingsTrackedFolders *folders() const { return m_folders; }

private:
    QKSettingsTrackedFolders *m_folders = nullptr;
};

// The account SEPA transfers are paid from: name, IBAN and BIC, stored as typed (no format
// rule; an emptied field stores "").
class SepaSettingsView : public QWidget
{
    Q_OBJECT
public:
    SepaSettingsView(const std::shared_ptr<QKFolvaraLibrary> &library,
                     std::shared_ptr<SettingsSchema> settings, QWidget *parent = nullptr);
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *ibanField() const { return m_iban; }
    QLineEdit *bicField() const { return m_bic; }

private:
    std::shared_ptr<SettingsSchema> m_settings;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_iban = nullptr;
    QLineEdit *m_bic = nullptr;
};

// The reference counter of the general tab. The counter is synced and numbers references, so
// a text that is not a whole number (empty, letters, blanks, out of range) keeps the stored
// counter and marks the field until it is corrected; it never resets the counter to 0.
class ReferenceFoldersSettingsView : public QWidget
{
    Q_OBJECT
public:
    ReferenceFoldersSettingsView(const std::shared_ptr<QKFolvaraLibrary> &library,
                                 std::shared_ptr<SettingsSchema> settings,
                                 QWidget *parent = nullptr);
    ~ReferenceFoldersSettingsView() override;
    QLineEdit *counterField() const { return m_counter; }
    QKSettingsReference *reference() const { return m_reference; }
    // Whether the field holds text that was not stored.
    bool counterMarked() const;
    // A whole decimal number with an optional sign and nothing else, within 64 bits.
    static std::optional<qint64> parseCounter(const QString &text);

private:
    void counterEdited(const QString &text);

    std::shared_ptr<SettingsSchema> m_settings;
    QLineEdit *m_counter = nullptr;
    QKSettingsReference *m_reference = nullptr;
};
