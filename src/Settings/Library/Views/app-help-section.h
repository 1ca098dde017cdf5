#pragma once

#include <QUrl>
#include <QWidget>

class AppHelpLink;

// A settings section whose header is a link to the product's online help: the title in
// semibold and, when the section has a help topic of its own, the help symbol, highlighted
// while the pointer is over the header. Without a topic the header shows no symbol and never
// highlights, but its click still opens the address. The content is laid out below.
class AppHelpSection : public QWidget
{
    Q_OBJECT

public:
    // `label` is already localised. The section takes ownership of `content`.
    AppHelpSection(const QString &label, const QUrl &url, QWidget *content, bool hasSection,
                   QWidget *parent = nullptr);

    AppHelpLink *header() const { return m_header; }
    QWidget *content() const { return m_content; }

private:
    AppHelpLink *m_header = nullptr;
    QWidget *m_content = nullptr;
};
