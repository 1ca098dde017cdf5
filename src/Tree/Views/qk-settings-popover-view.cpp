/*
 * Edits one record in a small panel. The text fields hand changed text to lambdas, and these write
 * through save(), which checks isEditable() before it touches the record. The constructor builds
 * fields only for an editable record, so the field pointers can be null and are checked before
 * use. Two observers on the record follow its archived and deleted flags while the panel is open,
 * and the destructor removes them. doArchive(), doDelete() and hideEvent() first commit text still
 * being typed; closing the panel is left to closeAction, which the owner sets.
 */
#include "Tree/Views/qk-settings-popover-view.h"

#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/base-schema.h"
#include "Database/Schema/contact-schema.h"
#include "Libs/Extensions/localization.h"
#include "Libs/Extensions/whitespace.h"
#include "Libs/UI/Views/vq-lazy-text-field.h"
#include "Platform/AppKit/popover.h"
#include "Tree/Views/qk-info-in-out-contact-view.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int popoverWidth = 416;

QString textOf(const std::optional<QString> &value)
{
    return value.value_or(QString());
}

} // namespace

QKSettingsPopoverView::QKSettingsPopoverView(std::shared_ptr<BaseSchema> schema, QWidget *parent)
    : QWidget(parent), m_schema(std::move(schema))
{
    setObjectName(QStringLiteral("itemSettingsPopover"));
    setFixedWidth(popoverWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(8);
    if (isEditable())
        buildFields(layout);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 8, 0, 0);
    m_archive = new QPushButton(this);
    m_archive->setObjectName(QStringLiteral("archiveButton"));
    m_delete = new QPushButton(vqLocalized(QStringLiteral("Delete")), this);
    m_delete->setObjectName(QStringLiteral("deleteButton"));
    m_ok = new QPushButton(vqLocalized(QStringLiteral("OK")), this);
    m_ok->setObjectName(QStringLiteral("okButton"));
    m_ok->setDefault(true);
    m_ok->setToolTip(QKeySequence(Qt::CTRL | Qt::Key_Return).toString(QKeySequence::NativeText));
    buttons->addWidget(m_archive);
    buttons->addWidget(m_delete);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    layout->addLayout(buttons);
    updateArchiveTitle();

    connect(m_archive, &QPushButton::clicked, this, &QKSettingsPopoverView::doArchive);
    connect(m_delete, &QPushButton::clicked, this, &QKSettingsPopoverView::doDelete);
    connect(m_ok, &QPushButton::clicked, this, [this] { closeAction(); });
    // Return and the keypad's Enter are different keys in Qt, so each needs its own shortcut.
    // Clicking the button from here leaves the focus in the text field, so a last edit is
    // committed by hideEvent() when the panel goes.
    for (const QKeySequence &keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, m_ok, &QPushButton::click);
    }

    if (m_schema) {
        // Others may archive or delete the record while the panel is open: the button title
        // follows, and a deleted record loses its fields.
        const QPointer<QKSettingsPopoverView> self(this);
        auto onChange = [self](const platform::ManagedObject::Change &) {
            // The work waits for the next pass of the event loop, so the fields are not taken down
            // in the middle of the change that is being reported. The panel may be gone by then,
            // hence the second look at `self`.
            QTimer::singleShot(0, self, [self] {
                if (!self)
                    return;
                self->updateArchiveTitle();
                if (!self->isEditable())
                    self->removeFields();
            });
        };
        m_observers.push_back(
            m_schema->addObserver(BaseSchema::vqIsArchivedKey.toString(), onChange));
        m_observers.push_back(
            m_schema->addObserver(BaseSchema::vqIsDeletedKey.toString(), onChange));
    }
}

QKSettingsPopoverView::~QKSettingsPopoverView()
{
    // The panel shares ownership of the record, which can outlive it, so its observers have to be
    // taken off by hand.
    if (m_schema) {
        for (const auto id : m_observers)
            m_schema->removeObserver(id);
    }
}

bool QKSettingsPopoverView::isEditable() const
{
    return m_schema && m_schema->managedObjectContext() && !m_schema->vqIsDeleted();
}

void QKSettingsPopoverView::buildFields(QVBoxLayout *layout)
{
    m_fields = new QWidget(this);
    m_fields->setObjectName(QStringLiteral("popoverFields"));
    auto *form = new QFormLayout(m_fields);
    form->setContentsMargins(0, 0, 0, 0);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    m_title = new VqLazyTextField(
        QStringLiteral("Title"), textOf(m_schema->title()),
        [this](const QString &text) { save([&] { m_schema->setTitle(text); }); }, m_fields);
    m_title->setObjectName(QStringLiteral("titleField"));
    m_title->setMaximumLines(3);
    form->addRow(m_title);
    m_comment = new VqLazyTextField(
        QStringLiteral("Comment"), textOf(m_schema->notes()),
        [this](const QString &text) { save([&] { m_schema->setNotes(text); }); }, m_fields);
    m_comment->setObjectName(QStringLiteral("commentField"));
    m_comment->setMaximumLines(10);
    form->addRow(m_comment);

    // Only a contact gets this block; for other records m_iban and m_vatId stay null.
    if (const auto contact = std::dynamic_pointer_cast<ContactSchema>(m_schema)) {
        auto *heading = new QLabel(vqLocalized(QStringLiteral("Defaults")), m_fields);
        heading->setObjectName(QStringLiteral("defaultsHeading"));
        QFont font = heading->font();
        font.setWeight(QFont::DemiBold);
        heading->setFont(font);
        heading->setForegroundRole(QPalette::PlaceholderText);
        heading->setContentsMargins(0, 8, 0, 0);
        form->addRow(heading);
        form->addRow(vqLocalized(QStringLiteral("Type")),
                     new QKInfoInOutContactView(contact, m_fields));
        m_iban = new VqLazyTextField(
            QStringLiteral("IBAN"), textOf(contact->iban()),
            [this](const QString &text) {
                // The field is set to what the record holds after the write, so "de12 34" turns
                // into "DE1234" in front of the user.
                m_iban->setText(storeCompact(ContactSchema::Keys::iban, text));
            },
            m_fields);
        m_iban->setObjectName(QStringLiteral("ibanField"));
        form->addRow(m_iban);
        m_vatId = new VqLazyTextField(
            QStringLiteral("VAT ID"), textOf(contact->vatId()),
            [this](const QString &text) {
                m_vatId->setText(storeCompact(ContactSchema::Keys::vatId, text));
            },
            m_fields);
        m_vatId->setObjectName(QStringLiteral("vatIdField"));
        form->addRow(m_vatId);
    }
    layout->addWidget(m_fields);
}

// Runs once the record can no longer be edited. A second call finds m_fields null and does
// nothing.
void QKSettingsPopoverView::removeFields()
{
    if (!m_fields)
        return;
    // deleteLater() leaves the widgets in place until the event loop runs; hiding them at once
    // takes them out of the layout, so adjustSize() below already computes the smaller size.
    m_fields->hide();
    m_fields->deleteLater();
    m_fields = nullptr;
    adjustSize();
    if (QWidget *panel = window(); panel && panel != this)
        panel->adjustSize();
}

void QKSettingsPopoverView::updateArchiveTitle()
{
    const bool archived = m_schema && m_schema->vqIsArchived();
    m_archive->setText(
        vqLocalized(archived ? QStringLiteral("Unarchive") : QStringLiteral("Archive")));
}

// The callers' lambdas capture locals by reference, so `change` has to be finished when this
// returns. It must not be kept for later.
void QKSettingsPopoverView::save(const std::function<void()> &change)
{
    if (!isEditable())
        return;
    vqPerformAndWaitAndSave(*m_schema->managedObjectContext(), change);
}

QString QKSettingsPopoverView::storeCompact(QStringView key, const QString &text)
{
    const QString compact = vqRemovedWhitespace(text).toUpper();
    save([&] { m_schema->setValue(key, compact); });
    // Read back rather than returning `compact`: if save() skipped the write, the field shows the
    // old value again. A null value becomes an empty string.
    const QVariant stored = m_schema ? m_schema->value(key) : QVariant();
    return stored.isNull() ? QString() : stored.toString();
}

void QKSettingsPopoverView::commitPendingEdits()
{
    for (VqLazyTextField *field :
         {m_title.data(), m_comment.data(), m_iban.data(), m_vatId.data()}) {
        if (field)
            field->commitPendingEdit();
    }
}

void QKSettingsPopoverView::hideEvent(QHideEvent *event)
{
    // The fields still exist while the panel is being hidden, so this is the last point at which
    // typed text can reach the record.
    commitPendingEdits();
    QWidget::hideEvent(event);
}

void QKSettingsPopoverView::doArchive()
{
    commitPendingEdits();
    // The new state is the opposite of the record's state at the moment of writing, not of the
    // button's title, which may lag behind by one event loop pass.
    save([&] { m_schema->setVqIsArchived(!m_schema->vqIsArchived()); });
    closeAction();
}

void QKSettingsPopoverView::doDelete()
{
    // This has to come first: the question below then names the title as just typed, and text
    // committed after the deletion would be dropped by save().
    commitPendingEdits();
    const QString title = m_schema ? textOf(m_schema->title()) : QString();
    QMessageBox alert(QMessageBox::Warning, QString(),
                      vqLocalizedFormat(QStringLiteral("dialog.deleteMessage"), {title}),
                      QMessageBox::NoButton, nullptr);
    alert.setObjectName(QStringLiteral("deleteAlert"));
    QPushButton *confirm
        = alert.addButton(vqLocalized(QStringLiteral("Delete")), QMessageBox::DestructiveRole);
    alert.addButton(vqLocalized(QStringLiteral("Cancel")), QMessageBox::RejectRole);
    alert.setWindowModality(Qt::ApplicationModal);
    // Inside a popover the question runs through runSteppingAside(); in any other window it is a
    // plain modal dialog. Both calls return only when the user has answered.
    if (auto *panel = qobject_cast<platform::Popover *>(window()))
        panel->runSteppingAside([&] { alert.exec(); });
    else
        alert.exec();
    // Cancel and Escape both end here and leave the panel open with the record undeleted.
    if (alert.clickedButton() != confirm)
        return;
    save([&] { m_schema->setVqIsDeleted(true); });
    closeAction();
}
