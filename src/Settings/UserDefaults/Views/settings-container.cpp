#include "Settings/UserDefaults/Views/settings-container.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int sectionSpacing = 18;
constexpr int columnSpacing = 12;

} // namespace

SettingsContainer::SettingsContainer(int contentWidth, QWidget *parent)
    : QWidget(parent), m_grid(new QGridLayout)
{
    // The sections keep the pane's width, centred in a wider window.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    auto *centred = new QHBoxLayout;
    auto *body = m_body = new QWidget(this);
    body->setFixedWidth(contentWidth);
    body->setLayout(m_grid);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(columnSpacing);
    m_grid->setVerticalSpacing(sectionSpacing);
    m_grid->setColumnStretch(1, 1);
    centred->addStretch(1);
    centred->addWidget(body);
    centred->addStretch(1);
    outer->addLayout(centred);
    outer->addStretch(1);
}

QSize SettingsContainer::minimumSizeHint() const
{
    const QMargins margins = layout()->contentsMargins();
    // Without wrapped text the grid has no height for a width, only its own.
    int height = m_grid->totalHeightForWidth(m_body->width());
    if (height < 0)
        height = m_grid->totalSizeHint().height();
    return QSize(m_body->width() + margins.left() + margins.right(),
                 height + margins.top() + margins.bottom());
}

void SettingsContainer::addSection(QWidget *label, QWidget *content)
{
    // Top alignment puts both first lines on one baseline for controls of one font.
    m_grid->addWidget(label, m_rows, 0, Qt::AlignRight | Qt::AlignTop);
    m_grid->addWidget(content, m_rows, 1, Qt::AlignTop);
    ++m_rows;
}

void SettingsContainer::addSection(const QString &label, QWidget *content)
{
    auto *text = new QLabel(label, this);
    // Matches a check box's first line, whose text sits a little below its top.
    text->setContentsMargins(0, 2, 0, 0);
    addSection(text, content);
}

QWidget *SettingsContainer::makeExplanation(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(std::max(7.0, font.pointSizeF() - 1));
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
    return label;
}
