#pragma once

#include <QAbstractButton>
#include <functional>

// The pieces of the PDF controls HUD: white symbols on the dark panel, no frame, the whole
// square clickable, the help text as tool tip.

// A push button: fully white while active, else at 85 %.
class HUDButton : public QAbstractButton
{
    Q_OBJECT
public:
    HUDButton(const QString &icon, const QString &help, bool isActive, std::function<void()> action,
              QWidget *parent = nullptr);

    const QString &iconName() const { return m_icon; }
    void setIconName(const QString &icon);
    bool isActive() const { return m_isActive; }
    void setActive(bool active);
    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    bool m_isActive;
};

// A display-mode button: white on a light rounded square while selected, else at 50 %.
class HUDModeButton : public QAbstractButton
{
    Q_OBJECT
public:
    HUDModeButton(const QString &icon, bool isSelected, const QString &help,
                  std::function<void()> action, QWidget *parent = nullptr);

    const QString &iconName() const { return m_icon; }
    bool isSelected() const { return m_isSelected; }
    void setSelected(bool selected);
    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    bool m_isSelected;
};

// A vertical line between groups of buttons.
class HUDDivider : public QWidget
{
    Q_OBJECT
public:
    explicit HUDDivider(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {1, 24}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};
