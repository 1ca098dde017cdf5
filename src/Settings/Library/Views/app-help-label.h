#pragma once

#include <QUrl>
#include <QWidget>

class AppHelpLink;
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
    const QUrl &url() const;
    QWidget *content() const { return m_content; }
    QLabel *linkLabel() const;
    bool isHovering() const;
    double symbolOpacity() const;

private:
    AppHelpLink *m_link = nullptr;
    QWidget *m_content = nullptr;
};
