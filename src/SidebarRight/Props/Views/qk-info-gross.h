#pragma once

#include "Libs/UI/Views/vq-view-controller-base.h"
#include "SidebarRight/Props/Views/info-field-support.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

class DocumentSchema;

// The gross amount field: its text stops 48 points before the trailing edge, where the
// invisible currency button lies over the row's currency label.
class QKInfoGrossTextField : public QLineEdit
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
// sets the exchange rate. 57 points high in the library currency, 83 otherwise. Main thread.
class QKInfoGross : public VqViewControllerBase
{
    Q_OBJECT
public:
    explicit QKInfoGross(std::shared_ptr<QKFolvaraLibrary> library = nullptr,
                         QObject *parent = nullptr);
    ~QKInfoGross() override;

    QKInfoGrossTextField *grossTextField() const { return m_gross; }
    QLineEdit *netTextField() const { return m_net; }
    QLineEdit *amountTextField() const { return m_amount; }
    QKInfoGrossCurrencyButton *currencyButton() const { return m_currencyButton; }
    QMenu *currencyMenu() const { return m_menu; }

    // The action of the converted-amount field.
    void doSetAmount();
    void updateViewHeight();

Q_SIGNALS:
    // The row changed its height: the panel stacks its fields again.
    void heightChanged(int height);

protected:
    QWidget *loadView() override;
    void addRepresentedObjectObservers() override;
    void removeRepresentedObjectObservers() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::shared_ptr<DocumentSchema> document() const;
    void placeCurrencyButton();
    void refreshTexts();

    QPointer<QKInfoGrossTextField> m_gross;
    QPointer<QLineEdit> m_net;
    QPointer<QLineEdit> m_amount;
    QPointer<QLabel> m_currencyLabel;
    QPointer<QLabel> m_amountCurrencyLabel;
    QPointer<QWidget> m_amountRow;
    QPointer<QKInfoGrossCurrencyButton> m_currencyButton;
    QPointer<QMenu> m_menu;
    DocumentKeyObservers m_observers;
};
