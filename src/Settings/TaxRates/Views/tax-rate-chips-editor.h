#pragma once

#include "Database/Schema/settings-schema.h"

#include <QStringList>
#include <QWidget>
#include <map>

class FlowLayout;
class QLineEdit;
class QToolButton;

// A library's tax rates as chips, smallest rate first, each with a remove button, and an entry
// for a new rate: the editor of the creation form and of the library settings. It only shows
// the rates it is given and reports what the user asks; the owner stores the change and hands
// the new rates back. A typed text that is no rate above 0 and at most 100 adds nothing and
// stays for correction; Return in the entry adds and goes no further (no default button fires).
class TaxRateChipsEditor : public QWidget
{
    Q_OBJECT

public:
    explicit TaxRateChipsEditor(QWidget *parent = nullptr);

    // Rebuilds the chips only when the listed keys change.
    void setRates(const std::map<QString, VqTaxRate> &rates);
    // Adds the typed rate (by rateAdded) and empties the entry, or does nothing.
    void addTypedRate();

    QLineEdit *newRateField() const { return m_newRate; }
    QToolButton *addButton() const { return m_add; }
    // The chips' texts ("7.5 %"), in the order shown.
    QStringList chipTexts() const;
    // The remove button of the chip of `key`, or null.
    QToolButton *removeButton(const QString &key) const;

Q_SIGNALS:
    void rateAdded(const QString &key, const VqTaxRate &rate);
    void rateRemoved(const QString &key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_chips = nullptr;
    FlowLayout *m_chipLayout = nullptr;
    QLineEdit *m_newRate = nullptr;
    QToolButton *m_add = nullptr;
    QStringList m_keys; // the keys the chips show, to rebuild only on a change
};
