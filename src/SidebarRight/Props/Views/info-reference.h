#pragma once

#include "Libs/UI/Views/qk-text-field.h"
#include "SidebarRight/Props/Views/qk-info-field.h"

#include <QPointer>

// The reference number row. While the document has none, the placeholder names the number
// that confirming it will set.
class InfoReference : public QKInfoField
{
    Q_OBJECT
public:
    using QKInfoField::QKInfoField;

    QString nibName() const override { return QStringLiteral("info-reference"); }
    void setRepresentedObject(const QVariant &value) override;
    QKTextField *textField() const { return m_textField; }

protected:
    void buildView(QWidget *view, QVBoxLayout *column) override;
    void addRepresentedObjectObservers() override;

private:
    QPointer<QKTextField> m_textField;
};

// "<number> (will be set on confirm)", localised.
QString vqReferencePlaceholder(const QString &nextNumber);
