/*
 * Offers a document's kind as three segments and keeps the control and the document in step. A
 * click writes the segment to the document, and a change of its doctype, credit or confirmed value
 * sets the control again.
 */
#include "SidebarRight/Props/Views/qk-info-in-out-doc.h"

#include "Database/Schema/document-schema.h"
#include "Libs/Extensions/localization.h"
#include "Libs/UI/Views/qk-segmented-control.h"
#include "SidebarRight/Props/doctype-segment.h"

#include <QVBoxLayout>

QKInfoInOutDocView::QKInfoInOutDocView(std::shared_ptr<DocumentSchema> document, QWidget *parent)
    : QWidget(parent), m_document(std::move(document))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 20, 0, 4);
    // The order of the titles has to match DoctypeSegment, because the index is cast straight to
    // it and back.
    m_control = new QKSegmentedControl(
        {vqLocalized(QStringLiteral("doctype.debit"), QStringLiteral("Expense")),
         vqLocalized(QStringLiteral("doctype.credit"), QStringLiteral("Income")),
         vqLocalized(QStringLiteral("doctype.document"), QStringLiteral("Document"))},
        this);
    m_control->setObjectName(QStringLiteral("doctypeControl"));
    layout->addWidget(m_control);
    connect(m_control, &QKSegmentedControl::segmentActivated, this, [this](int index) {
        if (m_document)
            vqApplyDoctypeSegment(*m_document, DoctypeSegment(index));
        // The selection is read back from the document, so the control shows what the document
        // holds even if it did not take the change.
        showDocumentKind();
    });
    for (const QString &key :
         {QStringLiteral("doctype"), QStringLiteral("credit"), QStringLiteral("confirmed")}) {
        QPointer<QKInfoInOutDocView> self(this);
        m_observers.append(m_document->addObserver(key, [self](const auto &) {
            if (self)
                self->showDocumentKind();
        }));
    }
    showDocumentKind();
}

QKInfoInOutDocView::~QKInfoInOutDocView()
{
    // The view's shared pointer keeps the document alive until its observers are removed.
    for (quint64 id : std::as_const(m_observers))
        m_document->removeObserver(id);
}

void QKInfoInOutDocView::showDocumentKind()
{
    if (!m_control)
        return;
    {
        // Signals are held back here, so a selection set from the document cannot return as a
        // click and write to it.
        const QSignalBlocker quiet(m_control);
        m_control->setSelectedIndex(int(vqDoctypeSegment(*m_document)));
    }
    const bool locked = m_document->vqIsLocked();
    // The control's own locked look says it; dimming it as well left the titles unreadable.
    m_control->setEnabled(!locked);
}

QWidget *QKInfoInOutDoc::createDeclarativeView(const std::shared_ptr<DocumentSchema> &document)
{
    return new QKInfoInOutDocView(document);
}
