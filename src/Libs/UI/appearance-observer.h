#pragma once

#include <QDBusVariant>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// Watches the desktop's light or dark look: the portal's "SettingChanged" for
// "org.freedesktop.appearance" "color-scheme", and the application's palette changes where
// there is no portal. After a real change (not a repeated notice) it waits 0.1 s and calls
// the handler with the new state and the colours read then; an observer destroyed during the
// wait calls nothing. Creating it measures the state but calls nothing. Main thread only.
class VqAppearanceObserver : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(bool dark, const QHash<QString, QString> &colors)>;

    explicit VqAppearanceObserver(Handler handler, QObject *parent = nullptr);
    ~VqAppearanceObserver() override;

    std::optional<bool> lastIsDark() const { return m_lastIsDark; }
    // Measures again and reports a change; `reported` is a state already known from a notice.
    void appearanceChanged(std::optional<bool> reported = std::nullopt);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void settingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    Handler m_handler;
    std::optional<bool> m_lastIsDark;
};
