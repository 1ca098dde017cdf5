#pragma once

#include <QWidget>

class QGridLayout;

// The body of a settings pane: sections one below the other, each a label part (a text or a
// control such as a switch) beside its content, label and content aligned on their first text
// line. The content column has the pane's width.
class SettingsContainer : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsContainer(int contentWidth, QWidget *parent = nullptr);

    // Takes ownership of both parts.
    void addSection(QWidget *label, QWidget *content);
    void addSection(const QString &label, QWidget *content);

    // The explanation below a control: small and in the secondary colour.
    static QWidget *makeExplanation(const QString &text, QWidget *parent = nullptr);

    // Tall enough for every wrapped explanation at the pane's width.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override { return minimumSizeHint(); }

private:
    QWidget *m_body = nullptr;
    QGridLayout *m_grid = nullptr;
    int m_rows = 0;
};
