/*
 * Builds the reference-template pane and resets the template that it edits. loadView puts a
 * palette of two sample tokens above the editable field with its reset button, and binds the field
 * to the settings record of the library's main context. doReset writes to the settings record and
 * not to the field, which follows through the observer that bindTemplate registers.
 */
#include "Settings/Library/Views/qk-settings-reference.h"

#include "Database/CoreData/core-data-manager.h"
#include "Database/Schema/settings-schema.h"
#include "Library/qk-folvara-library.h"
#include "Platform/QebKit/qeb-localize.h"
#include "Platform/QebKit/qeb-queue.h"
#include "Settings/Library/Token/default-templates.h"
#include "Settings/Library/Token/qk-token.h"
#include "Settings/Library/Views/qk-token-settings-field.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using platform::lc;

namespace {

// Takes the context as a parameter because doReset runs it either on the main context or on the
// one performAndWait hands over, and the settings record must come from the context being written.
void setDefault(platform::ManagedObjectContext &context)
{
    SettingsSchema::vqSingleton(context)->setSTemplateReference(defaultCounterTemplate());
}

} // namespace

QWidget *QKSettingsReference::loadView()
{
    auto *view = new QWidget;
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_samples = new QKTokenSettingsReadOnlyField(view);
    m_samples->setObjectValue(
        {QVariant::fromValue(QKToken::make(QKToken::Kind::counter, lc(QStringLiteral("Counter")),
                                           QStringLiteral("counter"))),
         QStringLiteral(" "),
         QVariant::fromValue(QKToken::make(QKToken::Kind::date, lc(QStringLiteral("Current Date")),
                                           QStringLiteral("today")))});
    column->addWidget(m_samples);
    auto *row = new QHBoxLayout;
    m_field = new QKTokenSettingsField(view);
    m_field->setAccessibleName(lc(QStringLiteral("s.template.reference")));
    m_field->setToolTip(lc(QStringLiteral("s.templateTooltip")));
    const auto shown = library();
    const auto moc = shown ? shown->mainContext() : nullptr;
    // Without a library or a main context the pane is still built, but the field stays unbound and
    // its edits are stored nowhere.
    if (moc)
        m_field->bindTemplate(SettingsSchema::vqSingleton(*moc),
                              SettingsSchema::Keys::sTemplateReference.toString());
    m_reset = new QPushButton(lc(QStringLiteral("s.template.reset")), view);
    connect(m_reset, &QPushButton::clicked, this, &QKSettingsReference::doReset);
    row->addWidget(m_field, 1);
    // Keeps the button level with the top of the field when the field is taller than one line.
    row->addWidget(m_reset, 0, Qt::AlignTop);
    column->addLayout(row);
    return view;
}

void QKSettingsReference::doReset()
{
    const auto shown = library();
    const auto core = shown ? shown->core() : nullptr;
    if (!core || core->closed())
        return;
    if (platform::QebQueue::isMain()) {
        setDefault(*core->moc());
        return;
    }
    core->performAndWait([](platform::ManagedObjectContext &context) { setDefault(context); });
}
