#pragma once

#include "Platform/Foundation/decimal.h"
#include "SidebarRight/Props/Views/qk-info-field.h"
#include "SidebarRight/Props/Views/qk-info-values-text-field.h"

#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QPushButton>

class DocumentSchema;

// A rate's button: names the rate and gives it the whole tax; the arrow cursor over it.
class QKTaxButton : public QPushButton
{
    Q_OBJECT
public:
    explicit QKTaxButton(const QString &title, QWidget *parent = nullptr);
};

// The tax values row of the info panel: one line per tax rate of the library (at most 100),
// each with its rate button, the amount of that rate and the document's currency. Return or
// leaving an amount writes every shown amount into the document. The total's field follows
// highlights of found tax amounts ("tax"). Main thread.
class QKInfoTaxValues : public QKInfoField
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 28;

    using QKInfoField::QKInfoField;

    QString nibName() const override { return QStringLiteral("info-tax-values"); }

    // The library's rates in their configured order; empty without settings.
    QList<platform::Decimal> taxRates() const;

    QList<QKTaxButton *> rateButtons() const { return m_buttons; }
    QList<QLineEdit *> amountFields() const { return m_fields; }
    QList<QLabel *> currencyLabels() const { return m_currencies; }
    // The caption of the total, hidden without rates, and the total itself.
    QLabel *sumLabel() const { return m_sum; }
    QKInfoValuesTextField *textField() const { return m_total; }

    // Writes all shown amounts; gives the whole tax to one rate; reloads from the document.
    void doRefreshTaxes();
    void doQuickSet(int index);
    void handleUpdateTaxes();

protected:
    void buildView(QWidget *view, QVBoxLayout *column) override;
    void addRepresentedObjectObservers() override;
    void removeRepresentedObjectObservers() override;

private:
    // The rate buttons and the total's caption share one column, so the amounts line up.
    static constexpr int titleColumnWidth = 64;

    void buildRows();
    void tearDownRows();

    QPointer<QWidget> m_container;
    QPointer<QLabel> m_sum;
    QPointer<QKInfoValuesTextField> m_total;
    QList<platform::Decimal> m_rates;
    QList<QKTaxButton *> m_buttons;
    QList<QLineEdit *> m_fields;
    QList<QLabel *> m_currencies;
};
