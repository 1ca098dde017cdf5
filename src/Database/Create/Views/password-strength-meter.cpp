/*
 * Paints the bar itself and leaves the text below it to a child label. Two values drive it: the
 * strength last set, which decides colour and caption at once, and the shown strength, which the
 * animation moves towards it and which gives the bar's width. Both setters end in the same caption
 * update, where an error text takes precedence over the level's label.
 */
#include "Database/Create/Views/password-strength-meter.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

constexpr int barHeight = 8;
constexpr double barRadius = 4;
constexpr int spacing = 4;
constexpr int animationMilliseconds = 300;

} // namespace

PasswordStrengthMeter::PasswordStrengthMeter(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    // Keeps the top 12 pixels (8 for the bar, 4 of gap) free of the label, since paintEvent()
    // draws the bar there.
    layout->setContentsMargins(0, barHeight + spacing, 0, 0);
    layout->setSpacing(0);
    m_caption = new QLabel(this);
    QFont caption = m_caption->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    m_caption->setFont(caption);
    layout->addWidget(m_caption);

    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(animationMilliseconds);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_shownStrength = value.toDouble();
        update();
    });
    updateCaption();
}

void PasswordStrengthMeter::setStrength(double strength)
{
    // An unchanged value returns early, so repeated calls do not restart a slide that is under
    // way.
    if (strength == m_strength)
        return;
    m_strength = strength;
    // Stopped before the visibility check: a slide still running would overwrite the value that a
    // hidden meter takes directly.
    m_animation->stop();
    updateCaption();
    // Only a change the user sees slides; a meter that appears shows its value at once.
    if (!isVisible()) {
        m_shownStrength = strength;
        update();
        return;
    }
    // Starts from the width now on screen, not from the previous target. If a slide from 0.2 to
    // 0.8 has reached 0.5 and 0.3 arrives, the bar moves back from 0.5 without a jump.
    m_animation->setStartValue(m_shownStrength);
    m_animation->setEndValue(strength);
    m_animation->start();
}

// The text stays through later strength changes until it is set to none.
void PasswordStrengthMeter::setErrorText(const std::optional<QString> &text)
{
    m_errorText = text;
    updateCaption();
}

QString PasswordStrengthMeter::captionText() const
{
    return m_caption->text();
}

QColor PasswordStrengthMeter::captionColor() const
{
    return m_caption->palette().color(QPalette::WindowText);
}

QColor PasswordStrengthMeter::levelColor(PasswordStrengthLevel level)
{
    switch (level) {
    case PasswordStrengthLevel::weak:
        return QColor(0xff, 0x3b, 0x30);
    case PasswordStrengthLevel::fair:
        return QColor(0xff, 0x95, 0x00);
    case PasswordStrengthLevel::good:
        return QColor(0xff, 0xcc, 0x00);
    case PasswordStrengthLevel::strong:
        break;
    }
    return QColor(0x34, 0xc7, 0x59);
}

QSize PasswordStrengthMeter::sizeHint() const
{
    return {200, barHeight + spacing + m_caption->sizeHint().height()};
}

QSize PasswordStrengthMeter::minimumSizeHint() const
{
    return {60, barHeight + spacing + m_caption->sizeHint().height()};
}

void PasswordStrengthMeter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track(0, 0, width(), barHeight);
    QColor grey(Qt::gray);
    grey.setAlphaF(0.2);
    painter.setBrush(grey);
    painter.drawRoundedRect(track, barRadius, barRadius);
    // Limits only the width: at 200 pixels a share of 0.25 draws 50, and anything above 1 fills
    // the track.
    const double share = std::clamp(m_shownStrength, 0.0, 1.0);
    if (share > 0) {
        // Takes the colour from the target strength, so it switches at once while the width is
        // still sliding.
        painter.setBrush(levelColor(passwordStrengthLevel(m_strength)));
        painter.drawRoundedRect(QRectF(0, 0, width() * share, barHeight), barRadius, barRadius);
    }
}

void PasswordStrengthMeter::updateCaption()
{
    QColor colour;
    if (m_errorText) {
        m_caption->setText(*m_errorText);
        colour = levelColor(PasswordStrengthLevel::weak);
    } else {
        const PasswordStrengthLevel level = passwordStrengthLevel(m_strength);
        m_caption->setText(passwordStrengthLabel(m_strength));
        // Yellow, orange and green text on a light window is hard to read: there the caption
        // takes a deeper shade of the bar's colour; on a dark window the bar's own.
        const bool lightWindow = palette().color(QPalette::Window).lightness() >= 128;
        colour = levelColor(level);
        // Dividing the brightness by 1.4 takes a full 255 down to about 182. Red is left as it is,
        // as in the error case.
        if (lightWindow && level != PasswordStrengthLevel::weak)
            colour = colour.darker(140);
    }
    // Changes a copy of the label's palette, so its other colours are kept; captionColor() reads
    // this entry back.
    QPalette palette = m_caption->palette();
    palette.setColor(QPalette::WindowText, colour);
    m_caption->setPalette(palette);
}
