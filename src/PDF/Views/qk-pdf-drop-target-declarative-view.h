#pragma once

#include "Libs/UI/Views/painted-text.h"

#include <QWidget>

// The content of the drop zone: the drop picture with "Drop missing document here", or for a
// locked document the lock alone, centred in whatever room it is given.
class QKPDFDropTargetDeclarativeView : public QWidget, public PaintedTextWidget
{
    Q_OBJECT
public:
    explicit QKPDFDropTargetDeclarativeView(bool isLocked, QWidget *parent = nullptr);

    bool isLocked() const { return m_isLocked; }
    void setLocked(bool locked);
    // The text shown under the picture; empty while locked.
    QString text() const;
    QList<PaintedText> paintedTexts() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Where the picture and the text go in the widget's current size.
    struct Arrangement
    {
        QRect picture;
        PaintedText text;
    };
    Arrangement arrangement() const;

    bool m_isLocked;
};
