#pragma once

#include <QWidget>

// The content of the drop zone: the drop picture with "Drop missing document here", or for a
// locked document the lock alone, centred in whatever room it is given.
class QKPDFDropTargetDeclarativeView : public QWidget
{
    Q_OBJECT
public:
    explicit QKPDFDropTargetDeclarativeView(bool isLocked, QWidget *parent = nullptr);

    bool isLocked() const { return m_isLocked; }
    void setLocked(bool locked);
    // The text shown under the picture; empty while locked.
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_isLocked;
};
