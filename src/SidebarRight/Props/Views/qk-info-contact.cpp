#include "SidebarRight/Props/Views/qk-info-contact.h"

#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/category-schema.h"
#include "Database/Schema/contact-schema.h"
#include "Database/Schema/document-schema.h"
#include "Platform/QebKit/qeb-localize.h"
#include "SidebarRight/Props/contact-field-rules.h"

#include <QCollator>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QStringListModel>
#include <QVBoxLayout>

QKInfoRecordTitleField::QKInfoRecordTitleField(Kind kind, std::shared_ptr<QKFolvaraLibrary> library,
                                               QObject *parent)
    : VqViewControllerBase(std::move(library), parent), m_kind(kind)
{
    didFinishInit();
}

QKInfoRecordTitleField::~QKInfoRecordTitleField() { }

std::shared_ptr<DocumentSchema> QKInfoRecordTitleField::document() const
{
    return infoFieldDocument(representedObject());
}

QWidget *QKInfoRecordTitleField::loadView()
{
    auto *view = new QWidget;
    view->setObjectName(m_kind == Kind::contact ? QStringLiteral("QKInfoContact")
                                                : QStringLiteral("QKInfoCategory"));
    view->setFixedHeight(57);
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(20, 4, 20, 4);
    column->setSpacing(2);
    auto *caption
        = infoFieldCaption(platform::lc(m_kind == Kind::contact ? QStringLiteral("Contact")
                                                                : QStringLiteral("Category")),
                           view);
    column->addWidget(caption);
    m_field = new QLineEdit(view);
    m_field->setObjectName(QStringLiteral("comboBox"));
    auto *completer = new QCompleter(new QStringListModel(m_field), m_field);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    completer->setMaxVisibleItems(20);
    m_field->setCompleter(completer);
    connect(m_field, &QLineEdit::editingFinished, this, [this] { doSetValue(); });
    column->addWidget(m_field);
    return view;
}

QStringList QKInfoRecordTitleField::offeredTitles() const
{
    const auto doc = document();
    platform::ManagedObjectContext *moc = doc ? doc->managedObjectContext() : nullptr;
    if (!moc)
        return {};
    const QString entity = m_kind == Kind::contact ? ContactSchema::entityName.toString()
                                                   : CategorySchema::entityName.toString();
    QStringList titles;
    for (const platform::ManagedObjectPtr &record :
         vqFetch(*moc, entity,
                 platform::Predicate::fromFormat(u"(deleted_ <> TRUE AND archived <> TRUE)"))) {
        const QString title = record->value(QStringLiteral("title")).toString();
        if (!title.isEmpty())
            titles.append(title);
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(titles.begin(), titles.end(), [&collator](const QString &a, const QString &b) {
        return collator.compare(a, b) < 0;
    });
    return titles;
}

void QKInfoRecordTitleField::updateStringValue()
{
    const auto doc = document();
    if (!doc || !m_field)
        return;
    const std::optional<QString> title
        = m_kind == Kind::contact ? doc->vqContactTitle() : doc->vqCategoryTitle();
    if (!m_field->hasFocus())
        m_field->setText(title.value_or(QString()));
    m_field->setReadOnly(doc->vqIsLocked());
}

void QKInfoRecordTitleField::addRepresentedObjectObservers()
{
    view();
    const auto doc = document();
    if (!doc)
        return;
    if (auto *model = qobject_cast<QStringListModel *>(m_field->completer()->model()))
        model->setStringList(offeredTitles());
    m_observers.watch(
        doc, {m_kind == Kind::contact ? QStringLiteral("contact") : QStringLiteral("category")},
        this, [this] { updateStringValue(); });
    updateStringValue();
}

void QKInfoRecordTitleField::removeRepresentedObjectObservers()
{
    m_observers.stop();
}

void QKInfoRecordTitleField::doSetValue()
{
    const auto doc = document();
    if (!doc)
        return;
    if (m_kind == Kind::contact)
        contactfield::applyContactText(*doc, m_field->text());
    else
        contactfield::applyCategoryText(*doc, m_field->text());
    m_field->clearFocus();
    updateStringValue();
}
