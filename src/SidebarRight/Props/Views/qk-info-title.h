#pragma once

#include "Libs/UI/Views/qk-text-field.h"
#include "SidebarRight/Props/Views/qk-info-field.h"

#include <QPointer>

// The title row; its background follows highlights of the identifying text found in the PDF
// ("ident").
class QKInfoTitle : public QKInfoField
{
    Q_OBJECT
public:
    using QKInfoField::QKInfoField;

    QString nibName() const override { return QStringLiteral("info-title"); }
    QKTextField *textField() const { return m_textField; }

protected:
    void buildView(QWidget *view, QVBoxLayout *column) override;
    void addRepresentedObjectObservers() override;
    void removeRepresentedObjectObservers() override;

private:
    QPointer<QKTextField> m_textField;
};
