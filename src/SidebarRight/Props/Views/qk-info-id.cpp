/*
 * Shows a document's uid in a framed box beside a copy button, with its dates below in debug mode.
 * The label's text is fitted to its width anew on each resize, so what it shows may be shortened;
 * copying therefore reads the uid from the document. The uid and dates are not observed: they are
 * read when the view is made, the uid again on each resize or copy.
 */
#include "SidebarRight/Props/Views/qk-info-id.h"

#include "Database/Schema/document-schema.h"
#include "Libs/Extensions/localization.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/date-format.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QLabel *secondaryLine(const QString &text, double opacity, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QPalette palette = label->palette();
    QColor color = palette.color(QPalette::PlaceholderText);
    color.setAlphaF(float(color.alphaF() * opacity));
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

// The document must not be null, since showIdentifier() reads its uid during construction.
QKInfoIDView::QKInfoIDView(std::shared_ptr<DocumentSchema> document, bool debugMode,
                           QWidget *parent)
    : QWidget(parent), m_document(std::move(document))
{
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 20, 0, 8);
    rows->setSpacing(8);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(new QLabel(QStringLiteral("ID"), this));

    auto *box = new QFrame(this);
    box->setObjectName(QStringLiteral("identifierBox"));
    box->setStyleSheet(
        QStringLiteral("#identifierBox { border: 1px solid palette(mid); "
                       "border-radius: 4px; background: palette(alternate-base); }"));
    auto *inBox = new QHBoxLayout(box);
    inBox->setContentsMargins(8, 4, 8, 4);
    m_identifier = new QLabel(box);
    m_identifier->setObjectName(QStringLiteral("identifier"));
    // With its width hint ignored, the label takes whatever room the row leaves. Otherwise a long
    // uid would hold the panel wide, and each shortened text would change the width it was fitted
    // to.
    m_identifier->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_identifier->installEventFilter(this);
    // The label has no final width yet, so this first text is provisional. The event filter,
    // installed just before, fits it again when the layout sizes the label.
    showIdentifier();
    inBox->addWidget(m_identifier, 1);
    m_copy = new QToolButton(box);
    m_copy->setObjectName(QStringLiteral("copyIdentifier"));
    m_copy->setAutoRaise(true);
    m_copy->setIcon(QIcon::fromTheme(QStringLiteral("edit-copy")));
    // Without an icon theme the button says what it does (the fonts have no copy symbol).
    if (m_copy->icon().isNull())
        m_copy->setText(vqLocalized(QStringLiteral("Copy")));
    m_copy->setToolTip(vqLocalized(QStringLiteral("Copy ID")));
    inBox->addWidget(m_copy);
    row->addWidget(box, 1);
    rows->addLayout(row);
    connect(m_copy, &QToolButton::clicked, this, &QKInfoIDView::copyIdentifier);

    if (debugMode) {
        const struct
        {
            QString key;
            std::optional<QDateTime> date;
            double opacity;
        } lines[] = {
            {QStringLiteral("Created"), m_document->dateCreated(), 0.7},
            {QStringLiteral("Updated"), m_document->dateUpdated(), 1.0},
        };
        for (const auto &line : lines) {
            // A date can be absent or present but invalid; either way its line is left out.
            if (line.date && line.date->isValid())
                rows->addWidget(secondaryLine(vqLocalized(line.key) + QStringLiteral(": ")
                                                  + platform::formatShortDateTime(*line.date),
                                              line.opacity, this));
        }
    }
}

// The uid whole where it fits; in a narrow panel cut in the middle, since both ends tell uids
// apart, with the whole uid as tool tip. A cut uid cannot be selected, so that a selection
// never copies part of it (the copy button copies it whole).
void QKInfoIDView::showIdentifier()
{
    const QString uid = m_document->uid().value_or(QString());
    const QString shown = m_identifier->fontMetrics().elidedText(
        uid, Qt::ElideMiddle, m_identifier->contentsRect().width());
    // elidedText() returns the text unchanged when it fits, so equality means nothing was cut. An
    // empty uid counts as whole and gets no tool tip.
    const bool whole = shown == uid;
    m_identifier->setText(shown);
    m_identifier->setToolTip(whole ? QString() : uid);
    m_identifier->setTextInteractionFlags(whole ? Qt::TextSelectableByMouse
                                                : Qt::NoTextInteraction);
}

bool QKInfoIDView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_identifier && event->type() == QEvent::Resize)
        showIdentifier();
    return QWidget::eventFilter(watched, event);
}

void QKInfoIDView::copyIdentifier()
{
    QClipboard *clipboard = QApplication::clipboard();
    clipboard->clear();
    // Taken from the document and not from the label, whose text may be cut in the middle.
    clipboard->setText(m_document->uid().value_or(QString()));
}

QWidget *QKInfoID::createDeclarativeView(const std::shared_ptr<DocumentSchema> &document)
{
    // The debug setting is read as the view is made; an existing view keeps the lines it has.
    return new QKInfoIDView(document, vqDebugEnabled());
}
