/*
 * Edits a contact's default document kind with a check box and three segments. Both controls end
 * in store(), which writes the kind and then calls refresh(). That sets every control from the
 * stored value, so the view shows what the contact holds, not merely what was clicked.
 */
#include "Tree/Views/qk-info-in-out-contact-view.h"

#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/contact-schema.h"
#include "Database/Schema/document-schema.h"
#include "Libs/Extensions/localization.h"
#include "Libs/UI/Views/app-doc-type-segmented-control.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <algorithm>

namespace {

// The kind uids in segment order: debit, credit, document.
const QString segmentUids[]
    = {DocumentSchema::debitDoctype.toString(), DocumentSchema::creditDoctype.toString(),
       DocumentSchema::defaultDoctypeUid.toString()};

} // namespace

QKInfoInOutContactView::QKInfoInOutContactView(std::shared_ptr<ContactSchema> schema,
                                               QWidget *parent)
    : QWidget(parent), m_schema(std::move(schema))
{
    setObjectName(QStringLiteral("contactDoctype"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_checkBox = new QCheckBox(vqLocalized(QStringLiteral("s.contactDefaultDoctype")), this);
    m_segments = new AppDocTypeSegmentedControl(
        doctypeSegmentAllCases(), 0,
        [this](const CustomSegmentedControlSegment &segment) {
            store(doctypeForSegment(segment.rawValue));
        },
        this);
    // Must be in place before the first refresh(), which uses the effect without a null check.
    m_segments->setGraphicsEffect(new QGraphicsOpacityEffect(m_segments));
    row->addWidget(m_checkBox);
    row->addWidget(m_segments, 1);
    // Listens to clicked, which setChecked() does not emit; refresh() can therefore set the box
    // without storing again. Switching it on starts with the first kind, debit.
    connect(m_checkBox, &QCheckBox::clicked, this,
            [this](bool on) { store(on ? std::optional<QString>(segmentUids[0]) : std::nullopt); });
    refresh();
}

QKInfoInOutContactView::~QKInfoInOutContactView() = default;

// No kind gives 0, so the first segment is marked while refresh() keeps the control disabled.
int QKInfoInOutContactView::segmentForDoctype(const std::optional<QString> &doctype)
{
    if (!doctype)
        return 0;
    for (int i = 0; i < 3; ++i) {
        if (*doctype == segmentUids[i])
            return i;
    }
    return 1;
}

QString QKInfoInOutContactView::doctypeForSegment(int segment)
{
    // Keeps the array access in range: -1 gives the debit uid and 7 the document uid.
    return segmentUids[std::clamp(segment, 0, 2)];
}

void QKInfoInOutContactView::store(const std::optional<QString> &doctype)
{
    platform::ManagedObjectContext *moc = m_schema ? m_schema->managedObjectContext() : nullptr;
    if (moc && !m_schema->vqIsDeleted()) {
        // Saved at once: a choice must not wait for another field's commit, which may never
        // come before the panel closes.
        vqPerformAndWaitAndSave(*moc, [&] {
            // An unchanged kind is not set again, so clicking the current segment does not touch
            // the contact.
            if (m_schema->doctype() != doctype)
                m_schema->setDoctype(doctype);
        });
    }
    // Runs even when nothing was written, which returns a clicked control to the stored state.
    refresh();
}

void QKInfoInOutContactView::refresh()
{
    platform::ManagedObjectContext *moc = m_schema ? m_schema->managedObjectContext() : nullptr;
    std::optional<QString> doctype;
    // Without a context the kind stays empty, and the controls appear as for a contact that has
    // none.
    if (moc)
        moc->performAndWait([&] { doctype = m_schema->doctype(); });
    m_checkBox->setChecked(doctype.has_value());
    m_segments->setSelectedSegment(segmentForDoctype(doctype));
    m_segments->setEnabled(doctype.has_value());
    static_cast<QGraphicsOpacityEffect *>(m_segments->graphicsEffect())
        ->setOpacity(doctype ? 1.0 : 0.5);
}
