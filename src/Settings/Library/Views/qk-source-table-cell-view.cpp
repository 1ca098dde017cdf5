#include "Settings/Library/Views/qk-source-table-cell-view.h"

#include "Database/Schema/source-schema.h"
#include "Platform/QebKit/qeb-localize.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The platform's images of the three kinds; a source without kind shows as a folder.
QIcon imageOf(const std::optional<QString> &name)
{
    QStyle *style = QApplication::style();
    if (name == u"Mail")
        return style->standardIcon(QStyle::SP_MessageBoxInformation);
    if (name == u"Files")
        return style->standardIcon(QStyle::SP_FileIcon);
    return style->standardIcon(QStyle::SP_DirIcon);
}

} // namespace

QKSourceTableCellView::QKSourceTableCellView(std::shared_ptr<SourceSchema> source, QWidget *parent)
    : QWidget(parent), m_source(std::move(source)), m_image(new QLabel(this)),
      m_title(new QLabel(this)), m_subTitle(new QLabel(this)),
      m_deleteButton(new QCheckBox(platform::lc(QStringLiteral("source.deleteAfterImport")), this))
{
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_subTitle->setForegroundRole(QPalette::PlaceholderText);
    m_subTitle->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Long names and paths give way before the switch does: a name is cut at the right, a path
    // in the middle (elideSubTitle).
    for (QLabel *label : {m_title, m_subTitle})
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_subTitle);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->addWidget(m_image);
    row->addLayout(texts, 1);
    row->addWidget(m_deleteButton);

    connect(m_deleteButton, &QCheckBox::toggled, this, [this](bool on) {
        if (m_source->deleteAfterImport().value_or(false) == on)
            return;
        m_source->setDeleteAfterImport(on);
        Q_EMIT deleteAfterImportChanged();
        reload();
    });
    reload();
}

void QKSourceTableCellView::reload()
{
    m_image->setPixmap(imageOf(m_source->imageName()).pixmap(32, 32));
    m_title->setText(m_source->title().value_or(QString()));
    m_fullSubTitle = m_source->subTitle();
    m_subTitle->setToolTip(m_fullSubTitle);
    elideSubTitle();
    const QSignalBlocker blocker(m_deleteButton);
    m_deleteButton->setChecked(m_source->deleteAfterImport().value_or(false));
    m_deleteButton->setEnabled(m_source->canDeleteAfterImport());
}

QString QKSourceTableCellView::shownSubTitle() const
{
    return m_subTitle->text();
}

void QKSourceTableCellView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    elideSubTitle();
}

void QKSourceTableCellView::elideSubTitle()
{
    // The layout has placed the label by now: its width is the room the path has.
    m_subTitle->setText(
        m_subTitle->fontMetrics().elidedText(m_fullSubTitle, Qt::ElideMiddle, m_subTitle->width()));
}
