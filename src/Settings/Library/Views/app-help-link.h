#pragma once

#include <QUrl>
#include <QWidget>

class QLabel;

// The link part of the help label and the help section: a text, optionally followed by the
// help symbol, that opens its help address in the web browser when clicked. While the pointer
// is over it, a link that highlights shows the text and the symbol in the accent colour and
// the symbol fully opaque; otherwise the text colour and a faint symbol.
class AppHelpLink : public QWidget
{
    Q_OBJECT

public:
    struct Style
    {
        bool semibold = false;
        bool showsSymbol = true;
        bool highlights = true;
    };

    AppHelpLink(const QString &label, const QUrl &url, Style style, QWidget *parent = nullptr);

    const QUrl &url() const { return m_url; }
    QLabel *textLabel() const { return m_text; }
    bool isHovering() const { return m_hovering; }
    // The help symbol's opacity: 1 while hovering, 0.6 otherwise; 0 when it is not shown.
    double symbolOpacity() const;

protected:
    bool event(QEvent *event) override;

private:
    void setHovering(bool hovering);

    QUrl m_url;
    Style m_style;
    QLabel *m_text = nullptr;
    QWidget *m_symbol = nullptr;
    bool m_hovering = false;
};
