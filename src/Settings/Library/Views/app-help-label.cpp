#include "Settings/Library/Views/app-help-label.h"

#include "Libs/Extensions/help-link.h"

#include <QDesktopServices>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr double faintSymbol = 0.25;
constexpr int labelSpacing = 4;

// A question mark in a circle, in the text colour of its palette: the help symbol, drawn so
// that it needs no icon theme or font glyph.
class HelpSymbol : public QWidget
{
public:
    explicit HelpSymbol(QWidget *parent) : QWidget(parent)
    {
        const int side = fontMetrics().height() - 2;
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor colour = palette().color(QPalette::WindowText);
        painter.setPen(QPen(colour, 1.2));
        painter.drawEllipse(QRectF(rect()).adjusted(0.8, 0.8, -0.8, -0.8));
        QFont font = painter.font();
        font.setPixelSize(int(height() * 0.7));
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("?"));
    }
};

} // namespace

AppHelpLabel::AppHelpLabel(const QString &label, const QString &anchor, QWidget *content,
                           QWidget *parent)
    : QWidget(parent), m_url(vqHelpLink(anchor)), m_content(content)
{
    m_link = new QWidget(this);
    m_link->setCursor(Qt::PointingHandCursor);
    m_link->setToolTip(m_url.toString());
    m_link->installEventFilter(this);
    auto *linkLayout = new QHBoxLayout(m_link);
    linkLayout->setContentsMargins(0, 0, 0, 0);
    linkLayout->setSpacing(labelSpacing);
    m_text = new QLabel(label, m_link);
    m_symbol = new HelpSymbol(m_link);
    m_symbol->setGraphicsEffect(new QGraphicsOpacityEffect(m_symbol));
    linkLayout->addWidget(m_text);
    linkLayout->addWidget(m_symbol);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_link, 0, Qt::AlignVCenter);
    row->addStretch(1);
    if (m_content) {
        m_content->setParent(this);
        row->addWidget(m_content, 0, Qt::AlignVCenter);
    }
    setHovering(false);
}

double AppHelpLabel::symbolOpacity() const
{
    return static_cast<QGraphicsOpacityEffect *>(m_symbol->graphicsEffect())->opacity();
}

bool AppHelpLabel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_link) {
        switch (event->type()) {
        case QEvent::Enter:
            setHovering(true);
            break;
        case QEvent::Leave:
            setHovering(false);
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton
                && m_link->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint()))
                QDesktopServices::openUrl(m_url);
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AppHelpLabel::setHovering(bool hovering)
{
    m_hovering = hovering;
    static_cast<QGraphicsOpacityEffect *>(m_symbol->graphicsEffect())
        ->setOpacity(hovering ? 1.0 : faintSymbol);
    QPalette palette = m_link->palette();
    const QColor colour = hovering ? palette.color(QPalette::Highlight)
                                   : QWidget::palette().color(QPalette::WindowText);
    palette.setColor(QPalette::WindowText, colour);
    m_text->setPalette(palette);
    m_symbol->setPalette(palette);
}
