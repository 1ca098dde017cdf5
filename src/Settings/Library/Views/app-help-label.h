#pragma once

#include <QUrl>
#include <QWidget>

class QLabel;

// A form row whose label is a link to a topic of the product's online help: the label text and
// a help symbol, then the control the label describes. The symbol is faint and the label in
// the text colour until the pointer is over the label; then both take the accent colour and
// the symbol is fully opaque. A click opens the help address in the web browser.
class AppHelpLabel : public QWidget
{
    Q_OBJECT

public:
    // `label` is already localised; `anchor` a fixed topic name ("encrypt"). The row takes
    // ownership of `content`.
    AppHelpLabel(const QString &label, const QString &anchor, QWidget *content,
                 QWidget *parent = nullptr);

    // The help site's page "/help#" followed by the anchor.
    const QUrl &url() const { return m_url; }
    QWidget *content() const { return m_content; }
    QLabel *linkLabel() const { return m_text; }
    bool isHovering() const { return m_hovering; }
    // The help symbol's opacity: 1 while hovering, 0.25 otherwise.
    double symbolOpacity() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setHovering(bool hovering);

    QUrl m_url;
    QWidget *m_link = nullptr;
    QLabel *m_text = nullptr;
    QWidget *m_symbol = nullptr;
    QWidget *m_content = nullptr;
    bool m_hovering = false;
};
