#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPointer>

// An amount field of the gross and tax rows: right-aligned text that stops 48 points before
// the trailing edge, where the field shows a currency code. Main thread.
class QKInfoValuesTextField : public QLineEdit
{
    Q_OBJECT
public:
    explicit QKInfoValuesTextField(QWidget *parent = nullptr);

    QLabel *currencyLabel() const { return m_currency; }
    void setCurrency(const QString &code) { m_currency->setText(code); }
    // The trailing part, in the field's coordinates.
    QRect trailingRect() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<QLabel> m_currency;
};
