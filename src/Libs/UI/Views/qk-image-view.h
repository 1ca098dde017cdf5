#pragma once

#include <QImage>
#include <QWidget>

// An image that a table row recolours: drawn proportionally (never enlarged), white while
// its row is selected or a drop target. Accepts no drops. Main thread only.
class QKImageView : public QWidget
{
    Q_OBJECT
public:
    enum class BackgroundStyle { normal = 0, emphasized = 1 };

    explicit QKImageView(QWidget *parent = nullptr);

    const QImage &image() const { return m_image; }
    void setImage(const QImage &image, const QString &name = {});
    BackgroundStyle backgroundStyle() const { return m_style; }
    void setBackgroundStyle(BackgroundStyle style);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    QString m_name;
    BackgroundStyle m_style = BackgroundStyle::normal;
};
