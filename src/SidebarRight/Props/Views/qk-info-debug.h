#pragma once

#include "SidebarRight/Props/Views/qk-info-field.h"

#include <QList>
#include <QPlainTextEdit>
#include <QPointer>

// The debug row: the shown document's stored values as JSON, following every stored change.
class QKInfoDebug : public QKInfoField
{
    Q_OBJECT
public:
    using QKInfoField::QKInfoField;

    QString nibName() const override { return QStringLiteral("info-debug"); }
    // The text shown: vqInfoDebugText of the document.
    QString info() const;
    QPlainTextEdit *textView() const { return m_textView; }

protected:
    void buildView(QWidget *view, QVBoxLayout *column) override;
    void addRepresentedObjectObservers() override;
    void removeRepresentedObjectObservers() override;

private:
    void refresh();

    QPointer<QPlainTextEdit> m_textView;
    QList<quint64> m_observers;
};
