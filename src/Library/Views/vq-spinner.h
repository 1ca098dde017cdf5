#pragma once

#include <QTimer>
#include <QWidget>

// An indeterminate spinner: a turning arc in the palette's text colour, `diameter` pixels
// across. It turns only while visible. Main thread.
class VqSpinner : public QWidget
{
    Q_OBJECT
public:
    explicit VqSpinner(int diameter = 32, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_diameter;
    int m_angle = 0;
    QTimer m_timer;
};
