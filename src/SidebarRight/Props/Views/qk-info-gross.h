#pragma once

#include "SidebarRight/Props/Views/qk-info-field.h"
#include "SidebarRight/Props/Views/qk-info-values-text-field.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

class DocumentSchema;

// The gross amount field: its text stops 48 points before the trailing edge, where the
// invisible currency button lies over the row's currency label.
class QKInfoGrossTextField : public QKInfoValuesTextField
{
    Q_OBJECT
public:
    explicit QKInfoGrossTextField(QWidget *parent = nullptr);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
};

// Draws nothing: it supplies the currency menu, its click target and the arrow cursor.
class QKInfoGrossCurrencyButton : public QPushButton
{
    Q_OBJECT
public:
    explicit QKInfoGrossCurrencyButton(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The gross amount and currency row of the info panel, with the net amount and, for a
// foreign-currency document, the amount converted into the library currency, whose typing
// sets the exchange rate. 57 points high in the library currency, 83 otherwise. The gross
// field's background follows highlights of found amounts ("gross"). Main thread.
class QKInfoGross : public QKInfoField
{
    Q_OBJECT
public:
    using QKInfoField::QKInfoField;

    QString nibName() const override { return QStringLiteral("info-gross"); }

    QKInfoGrossTextField *grossTextField() const { return m_gross; }
    QLineEdit *netTextField() const { return m_net; }
    QKInfoValuesTextField *amountTextField() const { return m_amount; }
    QKInfoGrossCurrencyButton *currencyButton() const { return m_currencyButton; }
    QMenu *currencyMenu() const { return m_menu; }
    // The picker in the menu: typing narrows the codes.
    QLineEdit *currencyFilter() const { return m_currencyFilter; }
    QListWidget *currencyList() const { return m_currencyList; }

    // The action of the converted-amount field.
    void doSetAmount();
    void updateViewHeight();

protected:
    void buildView(QWidget *view, QVBoxLayout *column) override;
    void addRepresentedObjectObservers() override;
    void removeRepresentedObjectObservers() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeCurrencyButton();
    void buildCurrencyPicker();
    void refreshTexts();

    QPointer<QKInfoGrossTextField> m_gross;
    QPointer<QLineEdit> m_net;
    QPointer<QKInfoValuesTextField> m_amount;
    QPointer<QWidget> m_amountRow;
    QPointer<QKInfoGrossCurrencyButton> m_currencyButton;
    QPointer<QMenu> m_menu;
    QPointer<QLineEdit> m_currencyFilter;
    QPointer<QListWidget> m_currencyList;
};
