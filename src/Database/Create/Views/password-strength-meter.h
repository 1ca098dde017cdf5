#pragma once

#include "Database/Create/password-strength.h"

#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QVariantAnimation;

// The strength of a password as a bar in the level's colour over a grey track, and under it
// either an error text in red or the level's label in the level's colour. A change of the
// strength slides the bar over 0.3 s.
class PasswordStrengthMeter : public QWidget
{
    Q_OBJECT

public:
    explicit PasswordStrengthMeter(QWidget *parent = nullptr);

    void setStrength(double strength);
    void setErrorText(const std::optional<QString> &text);

    double strength() const { return m_strength; }
    // The caption under the bar, as shown.
    QString captionText() const;
    QColor captionColor() const;

    // The system colours of the four levels.
    static QColor levelColor(PasswordStrengthLevel level);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateCaption();

    double m_strength = 0;
    double m_shownStrength = 0; // the bar's animated width, as a share
    std::optional<QString> m_errorText;
    QLabel *m_caption = nullptr;
    QVariantAnimation *m_animation = nullptr;
};
