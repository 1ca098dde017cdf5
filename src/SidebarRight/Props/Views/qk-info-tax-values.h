#pragma once

#include "Libs/UI/Views/vq-view-controller-base.h"
#include "Platform/Foundation/decimal.h"
#include "SidebarRight/Props/Views/info-field-support.h"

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
// leaving an amount writes every shown amount into the document. Main thread.
class QKInfoTaxValues : public VqViewControllerBase
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 28;

    explicit QKInfoTaxValues(std::shared_ptr<QKFolvaraLibrary> library = nullptr,
                             QObject *parent = nullptr);
    ~QKInfoTaxValues() override;

    // The library's rates in their configured order; empty without settings.
    QList<platform::Decimal> taxRates() const;

    QList<QKTaxButton *> rateButtons() const { return m_buttons; }
    QList<QLineEdit *> amountFields() const { return m_fields; }
    QList<QLabel *> currencyLabels() const { return m_currencies; }
    QLabel *sumLabel() const { return m_sum; }

    // Writes all shown amounts; gives the whole tax to one rate; reloads from the document.
    void doRefreshTaxes();
    void doQuickSet(int index);
    void handleUpdateTaxes();

protected:
    QWidget *loadView() override;
    void addRepresentedObjectObservers() override;
    void removeRepresentedObjectObservers() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::shared_ptr<DocumentSchema> document() const;
    void buildRows();
    void tearDownRows();

    QPointer<QWidget> m_container;
    QPointer<QLabel> m_sum;
    QList<platform::Decimal> m_rates;
    QList<QKTaxButton *> m_buttons;
    QList<QLineEdit *> m_fields;
    QList<QLabel *> m_currencies;
    DocumentKeyObservers m_observers;
};
