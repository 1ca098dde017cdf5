#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

// A view that fills itself with a background for the light and the dark appearance. This
// platform has no glass appearance, so the fill is always the palette's window colour, whatever
// the two colours hold; with appliesBackgroundColor false it paints nothing. Main thread.
class QKDualAppearanceColorView : public QWidget
{
    Q_OBJECT
public:
    explicit QKDualAppearanceColorView(QWidget *parent = nullptr);

    QColor lightColor() const { return m_lightColor; }
    void setLightColor(const QColor &color);
    QColor darkColor() const { return m_darkColor; }
    void setDarkColor(const QColor &color);
    bool appliesBackgroundColor() const { return m_appliesBackgroundColor; }
    void setAppliesBackgroundColor(bool applies);

    // The fill now; none when the view paints no background.
    std::optional<QColor> currentColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QColor m_lightColor {Qt::transparent};
    QColor m_darkColor {Qt::transparent};
    bool m_appliesBackgroundColor = true;
};
