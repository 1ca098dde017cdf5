#pragma once

#include <QLabel>

// A label that never takes clicks (they reach the widget below) and may be drawn embossed
// (layout key "shadow" or "raised"). Main thread only.
class QKLabel : public QLabel
{
    Q_OBJECT
public:
    explicit QKLabel(QWidget *parent = nullptr);
    explicit QKLabel(const QString &text, QWidget *parent = nullptr);

    void awakeFromLayout();
    bool setValueForKey(const QString &key, const QVariant &value);
    void setRaised(bool raised);
    bool isRaised() const { return m_raised; }

private:
    bool m_raised = false;
};
