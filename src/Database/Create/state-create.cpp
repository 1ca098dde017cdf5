/*
 * Holds the choices of the creation dialog and emits changed() when a setter brings a new value.
 * Most setters go through assign(), which compares first, so a handler that writes the same value
 * back does not cause a loop. The password setters do the same by hand because they wipe the old
 * text before replacing it.
 */
#include "Database/Create/state-create.h"

#include "Database/Create/password-strength.h"
#include "Libs/Extensions/locale-currency.h"
#include "Platform/Crypto/secure-wipe.h"
#include "Settings/TaxRates/default-tax-rates.h"

#include <QLocale>

namespace { } // namespace

StateCreate::StateCreate(QObject *parent)
    : QObject(parent), m_currency(vqLocaleCurrencyCode()), m_taxRates(defaultTaxRates())
{ }

StateCreate::~StateCreate()
{
    // No signal from a dying object: observers may be going too.
    platform::crypto::wipe(m_password);
    platform::crypto::wipe(m_passwordConfirm);
}

template<class T>
void StateCreate::assign(T &field, const T &value)
{
    if (field == value)
        return;
    // Stored before the signal, so that handlers read the new value.
    field = value;
    Q_EMIT changed();
}

void StateCreate::setMode(StateCreateMode mode)
{
    assign(m_mode, mode);
}

void StateCreate::setCurrency(const QString &currency)
{
    assign(m_currency, currency);
}

void StateCreate::setTaxRates(const std::map<QString, VqTaxRate> &rates)
{
    assign(m_taxRates, rates);
}

void StateCreate::setTaxRate(const QString &key, VqTaxRate rate)
{
    // Edits a copy, so that setTaxRates can compare old and new and stay silent when the rate is
    // unchanged.
    std::map<QString, VqTaxRate> rates = m_taxRates;
    rates[key] = rate;
    setTaxRates(rates);
}

void StateCreate::removeTaxRate(const QString &key)
{
    std::map<QString, VqTaxRate> rates = m_taxRates;
    // Erasing an unknown key leaves the maps equal, and no signal follows.
    rates.erase(key);
    setTaxRates(rates);
}

void StateCreate::setIsPackage(bool isPackage)
{
    // Does not use assign(), because a real change has to emit the second signal too, after
    // changed().
    if (m_isPackage == isPackage)
        return;
    m_isPackage = isPackage;
    Q_EMIT changed();
    Q_EMIT isPackageChanged(isPackage);
}

void StateCreate::setOpenAfter(bool on)
{
    assign(m_openAfter, on);
}

void StateCreate::setStripOriginal(bool on)
{
    assign(m_stripOriginal, on);
}

void StateCreate::setStripHistory(bool on)
{
    assign(m_stripHistory, on);
}

void StateCreate::setRepairMode(bool on)
{
    assign(m_repairMode, on);
}

void StateCreate::setUseEncryption(bool on)
{
    assign(m_useEncryption, on);
}

void StateCreate::setPassword(const QString &password)
{
    if (m_password == password)
        return;
    // Wiped before the assignment, which alone would let go of the old text without overwriting
    // it.
    platform::crypto::wipe(m_password);
    m_password = password;
    Q_EMIT changed();
}

void StateCreate::setPasswordConfirm(const QString &password)
{
    if (m_passwordConfirm == password)
        return;
    platform::crypto::wipe(m_passwordConfirm);
    m_passwordConfirm = password;
    Q_EMIT changed();
}

void StateCreate::setFakeCount(int count)
{
    assign(m_fakeCount, count);
}

bool StateCreate::isPasswordValid() const
{
    if (!m_useEncryption)
        return true;
    // Both texts are compared in composed form, so an "é" typed as one character matches "e"
    // followed by a combining accent. Two empty fields are equal but still not valid.
    return !m_password.isEmpty()
        && m_password.normalized(QString::NormalizationForm_C)
        == m_passwordConfirm.normalized(QString::NormalizationForm_C);
}

bool StateCreate::passwordsMismatch() const
{
    // An empty field is not yet a mismatch: "abc" with nothing in the second field is neither
    // valid nor mismatched.
    return !m_password.isEmpty() && !m_passwordConfirm.isEmpty()
        && m_password.normalized(QString::NormalizationForm_C)
        != m_passwordConfirm.normalized(QString::NormalizationForm_C);
}

double StateCreate::passwordStrength() const
{
    return vqPasswordStrength(m_password);
}

void StateCreate::wipePasswords()
{
    // Noted before the wipe, since both fields are empty afterwards. One signal covers both, and
    // none is sent when there was nothing to clear.
    const bool hadText = !m_password.isEmpty() || !m_passwordConfirm.isEmpty();
    platform::crypto::wipe(m_password);
    platform::crypto::wipe(m_passwordConfirm);
    m_password.clear();
    m_passwordConfirm.clear();
    if (hadText)
        Q_EMIT changed();
}
