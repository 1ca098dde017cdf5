#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>

class AppHelpLabel;
class TaxRateChipsEditor;
class PasswordStrengthMeter;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QSpinBox;
class QToolButton;
class StateCreate;

// The form of the library creation dialog: edits one request's StateCreate. It always offers
// the storage type and the encryption; by the request's mode also the currency and tax rates
// (new and sample-data libraries), the number of documents (sample data) or the options of a
// copy. Rows follow the state: every change of it shows or hides what depends on it. Main
// thread.
class VqLibraryCreateView : public QWidget
{
    Q_OBJECT

public:
    explicit VqLibraryCreateView(std::shared_ptr<StateCreate> state, QWidget *parent = nullptr);
    ~VqLibraryCreateView() override;

    const std::shared_ptr<StateCreate> &state() const { return m_state; }

    // Adds the typed rate ("19,5", "7 %") and empties the input; anything that is no rate
    // above 0 and at most 100 stays as typed and adds nothing.
    void addTaxRate();
    void removeTaxRate(const QString &key);

    // The controls, for the dialog and for tests.
    QComboBox *storageTypeChoice() const { return m_storageType; }
    QComboBox *currencyChoice() const { return m_currency; }
    QLineEdit *newTaxRateField() const;
    QToolButton *addTaxRateButton() const;
    // The texts of the rate chips, in the order shown.
    QStringList taxRateChipTexts() const;
    // The remove button of the chip of `key`, or null.
    QToolButton *removeTaxRateButton(const QString &key) const;
    QSpinBox *fakeCountField() const { return m_fakeCount; }
    QCheckBox *stripHistorySwitch() const { return m_stripHistory; }
    QCheckBox *stripOriginalToggle() const { return m_stripOriginal; }
    QCheckBox *repairModeSwitch() const { return m_repairMode; }
    QCheckBox *openAfterToggle() const { return m_openAfter; }
    QCheckBox *encryptionSwitch() const { return m_useEncryption; }
    QLineEdit *passwordField() const { return m_password; }
    QLineEdit *passwordConfirmField() const { return m_passwordConfirm; }
    PasswordStrengthMeter *strengthMeter() const { return m_meter; }
    QWidget *encryptionWarning() const { return m_warning; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    QWidget *buildTaxRateEditor();
    QWidget *buildEncryptionWarning();
    QWidget *indented(QWidget *widget);
    // Shows the rows of the mode and the state, and the state's values in the controls.
    void refresh();

    std::shared_ptr<StateCreate> m_state;
    QGroupBox *m_section = nullptr;
    QComboBox *m_storageType = nullptr;
    AppHelpLabel *m_currencyRow = nullptr;
    QComboBox *m_currency = nullptr;
    AppHelpLabel *m_taxRatesRow = nullptr;
    TaxRateChipsEditor *m_taxRates = nullptr;
    QWidget *m_fakeCountRow = nullptr;
    QSpinBox *m_fakeCount = nullptr;
    AppHelpLabel *m_stripHistoryRow = nullptr;
    QCheckBox *m_stripHistory = nullptr;
    QWidget *m_stripOriginalRow = nullptr;
    QCheckBox *m_stripOriginal = nullptr;
    QWidget *m_repairModeRow = nullptr;
    QCheckBox *m_repairMode = nullptr;
    QCheckBox *m_openAfter = nullptr;
    QCheckBox *m_useEncryption = nullptr;
    QList<QWidget *> m_encryptionRows;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_passwordConfirm = nullptr;
    PasswordStrengthMeter *m_meter = nullptr;
    QWidget *m_warning = nullptr;
    bool m_encryptionWasOn = false;
};
