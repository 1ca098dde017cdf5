#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QVariantAnimation>

// A push or toggle button that draws itself: a rounded, bordered background, an icon tinted
// through its image as a mask, an optional second icon for the on state, the title and an
// optional glow. Every colour exists for off and on; a state change fades the colours over
// the state's duration. It does its own pointer tracking: a press flips the state, leaving
// the button during the press flips it back and cancels the press, releasing sends
// clicked() (a momentary button turns off again first). Disabled, it is drawn at half
// opacity and lets pointer events pass. Main thread only.
class FlatButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum class ImagePosition { none = 0, imageOnly = 1, left = 2, right = 3, below = 4, above = 5 };
    struct Layout
    {
        QPointF iconOrigin;
        QPointF titleOrigin;
    };
    // Where icon and title go in a button of `bounds` (top-left origin, y down).
    static Layout layoutFor(ImagePosition position, QSizeF bounds, QSizeF titleSize,
                            QSizeF iconSize, QPointF currentIconOrigin = {});

    explicit FlatButton(QWidget *parent = nullptr);

    bool momentary() const { return m_momentary; }
    void setMomentary(bool momentary);
    double onAnimationDuration() const { return m_onDuration; }
    void setOnAnimationDuration(double seconds) { m_onDuration = seconds; }
    double offAnimationDuration() const { return m_offDuration; }
    void setOffAnimationDuration(double seconds) { m_offDuration = seconds; }
    double glowRadius() const { return m_glowRadius; }
    void setGlowRadius(double radius);
    float glowOpacity() const { return m_glowOpacity; }
    void setGlowOpacity(float opacity);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width);

    enum class ColorRole { border, button, icon, text };
    QColor color(ColorRole role, bool on) const;
    void setColor(ColorRole role, bool on, const QColor &color);

    ImagePosition imagePosition() const { return m_imagePosition; }
    void setImagePosition(ImagePosition position);
    const QImage &image() const { return m_image; }
    void setImage(const QImage &image);
    const QImage &alternateImage() const { return m_alternateImage; }
    void setAlternateImage(const QImage &image);

    bool isOn() const { return isChecked(); }
    void setOn(bool on);
    // Whether colours have been applied (the first property or state change does it).
    bool colorsApplied() const { return m_colorsApplied; }
    // The colours shown now (mid-fade values during an animation).
    QColor shownColor(ColorRole role) const;
    bool glowShown() const;
    Layout currentLayout() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void animateColors(bool on);
    void flip();

    bool m_momentary = true;
    double m_onDuration = 0;
    double m_offDuration = 0.1;
    double m_glowRadius = 0;
    float m_glowOpacity = 0;
    double m_cornerRadius = 4;
    double m_borderWidth = 1;
    QColor m_colors[4][2];
    // Shown now: the four roles, then the second icon's colour.
    QColor m_shown[5];
    QColor m_fadeFrom[5];
    QColor m_fadeTo[5];
    QColor m_glowShown = Qt::transparent;
    QVariantAnimation m_fade;
    ImagePosition m_imagePosition = ImagePosition::left;
    QImage m_image;
    QImage m_alternateImage;
    bool m_colorsApplied = false;
    bool m_pressed = false;
    bool m_inside = false;
};
