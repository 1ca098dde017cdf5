#pragma once

#include "Database/Schema/settings-schema.h"

#include <QObject>
#include <QString>
#include <map>

// The kind of request the library creation dialog serves (stored as a small integer).
enum class StateCreateMode { create = 0, fake = 1, migrate = 2, duplicate = 3 };

// The choices of one request of the library creation dialog: the form edits them, the caller's
// completion reads the ones its mode offers. Every setter that changes a value emits changed()
// after storing it (isPackage also isPackageChanged()), so observers read the new value. Main
// thread only.
//
// The password lives here only until the request ends: wipePasswords() overwrites both texts,
// and nothing here ever logs or stores them.
class StateCreate : public QObject
{
    Q_OBJECT

public:
    // Defaults: mode create, the locale's currency ("USD" without one), the default tax rates
    // of the locale's region, a package, every option off, empty passwords, 250 documents.
    explicit StateCreate(QObject *parent = nullptr);
    ~StateCreate() override;

    StateCreateMode mode() const { return m_mode; }
    void setMode(StateCreateMode mode);
    const QString &currency() const { return m_currency; }
    void setCurrency(const QString &currency);
    // By rate text (vqPercentText).
    const std::map<QString, VqTaxRate> &taxRates() const { return m_taxRates; }
    void setTaxRates(const std::map<QString, VqTaxRate> &rates);
    // Adds or replaces the entry of `key`; removes one.
    void setTaxRate(const QString &key, VqTaxRate rate);
    void removeTaxRate(const QString &key);
    bool isPackage() const { return m_isPackage; }
    void setIsPackage(bool isPackage);
    bool openAfter() const { return m_openAfter; }
    void setOpenAfter(bool on);
    bool stripOriginal() const { return m_stripOriginal; }
    void setStripOriginal(bool on);
    bool stripHistory() const { return m_stripHistory; }
    void setStripHistory(bool on);
    bool repairMode() const { return m_repairMode; }
    void setRepairMode(bool on);
    bool useEncryption() const { return m_useEncryption; }
    void setUseEncryption(bool on);
    const QString &password() const { return m_password; }
    void setPassword(const QString &password);
    const QString &passwordConfirm() const { return m_passwordConfirm; }
    void setPasswordConfirm(const QString &password);
    int fakeCount() const { return m_fakeCount; }
    void setFakeCount(int count);

    // True without encryption; with it, a non-empty password canonically equal to its
    // confirmation (composed and decomposed accents compare equal).
    bool isPasswordValid() const;
    // Both passwords typed and different: what the form reports under the strength bar.
    bool passwordsMismatch() const;
    // vqPasswordStrength of the password.
    double passwordStrength() const;

    // Overwrites and empties both password texts.
    void wipePasswords();

Q_SIGNALS:
    void changed();
    void isPackageChanged(bool isPackage);

private:
    template<class T>
    void assign(T &field, const T &value);

    StateCreateMode m_mode = StateCreateMode::create;
    QString m_currency;
    std::map<QString, VqTaxRate> m_taxRates;
    bool m_isPackage = true;
    bool m_openAfter = false;
    bool m_stripOriginal = false;
    bool m_stripHistory = false;
    bool m_repairMode = false;
    bool m_useEncryption = false;
    QString m_password;
    QString m_passwordConfirm;
    int m_fakeCount = 250;
};
