/*
 * One class serves both the contact and the category row, with m_kind deciding the caption,
 * entity, record list and document key. The combo box handles display and completion, but its own
 * commit is replaced by an action: an ended edit goes to doSetValue, which hands the text to the
 * contactfield functions and then shows what the document holds. The observer hooks attach the
 * list and the document to the box and detach them again.
 */
#include "SidebarRight/Props/Views/qk-info-contact.h"

#include "Database/Schema/category-schema.h"
#include "Database/Schema/contact-schema.h"
#include "Database/Schema/document-schema.h"
#include "Library/qk-folvara-library.h"
#include "Platform/QebKit/qeb-localize.h"
#include "SidebarRight/Props/contact-field-rules.h"

#include <QLineEdit>
#include <QVBoxLayout>

QKInfoRecordTitleField::QKInfoRecordTitleField(Kind kind, std::shared_ptr<QKFolvaraLibrary> library,
                                               QObject *parent)
    : QKInfoField(std::move(library), parent), m_kind(kind)
{ }

QString QKInfoRecordTitleField::nibName() const
{
    return m_kind == Kind::contact ? QStringLiteral("info-contact")
                                   : QStringLiteral("info-category");
}

void QKInfoRecordTitleField::buildView(QWidget *view, QVBoxLayout *column)
{
    view->setFixedHeight(57);
    column->setSpacing(2);
    column->addWidget(caption(platform::lc(m_kind == Kind::contact ? QStringLiteral("Contact")
                                                                   : QStringLiteral("Category"))));
    m_comboBox = new QKComboBox(view);
    m_comboBox->setObjectName(QStringLiteral("comboBox"));
    // Without the library's list the box still finds the shown record's title by its entity.
    m_comboBox->setEntityName(m_kind == Kind::contact ? ContactSchema::entityName.toString()
                                                      : CategorySchema::entityName.toString());
    // With an action set, the box no longer stores a uid or creates a record itself when an edit
    // ends.
    m_comboBox->setAction([this](QKComboBox *) { doSetValue(); });
    column->addWidget(m_comboBox);
    column->addStretch();
}

VqSafeArrayController *QKInfoRecordTitleField::recordList() const
{
    const auto doc = document();
    const std::shared_ptr<QKFolvaraLibrary> owner = library();
    // A list of another library would offer titles the document cannot have.
    if (!doc || !owner || owner->mainContext().get() != doc->managedObjectContext())
        return nullptr;
    // Contacts are offered from the senders list.
    return m_kind == Kind::contact ? owner->sendersArrayController()
                                   : owner->categoriesArrayController();
}

void QKInfoRecordTitleField::addRepresentedObjectObservers()
{
    view();
    const auto doc = document();
    if (!doc)
        return;
    // The list goes in first, so the title can be found there when the document is set. With no
    // list, the entity name from buildView serves for the lookup.
    m_comboBox->setArrayController(recordList());
    m_comboBox->setRepresentedObject(
        doc, m_kind == Kind::contact ? QStringLiteral("contact") : QStringLiteral("category"));
    m_comboBox->lineEdit()->setReadOnly(doc->vqIsLocked());
    // Confirming under revision safety locks the row at once.
    watchDocumentKeys({QStringLiteral("confirmed")}, [this] {
        // The document is asked for anew because the row may show another one, or none, by the
        // time this runs.
        if (const auto shown = document())
            m_comboBox->lineEdit()->setReadOnly(shown->vqIsLocked());
    });
}

void QKInfoRecordTitleField::removeRepresentedObjectObservers()
{
    stopWatchingDocumentKeys();
    if (m_comboBox) {
        // Takes the box's observer off the document and empties the text; the next call then
        // empties the drop-down. The box is null if the view was never built.
        m_comboBox->setRepresentedObject(nullptr, QString());
        m_comboBox->setArrayController(nullptr);
    }
}

void QKInfoRecordTitleField::doSetValue()
{
    const auto doc = document();
    if (!doc || !m_comboBox)
        return;
    // The text is handed over as typed, without trimming.
    const QString text = m_comboBox->lineEdit()->text();
    if (m_kind == Kind::contact)
        contactfield::applyContactText(*doc, text);
    else
        contactfield::applyCategoryText(*doc, text);
    // A refused or empty category edit shows the stored record again.
    m_comboBox->updateStringValue();
}
