/*
 * Builds a settings page from a table of templates: every entry becomes a label, an editable
 * field, a reset button and a preview line in one grid. The settings record is fetched once, in
 * the constructor, and shared with the fields, the observers and the reset actions. A reset writes
 * to that record and not to the field, so previews listen to the record as well as to the field's
 * own edits. Without a record the page shows its help section with no fields, and the lookups by
 * key return null.
 */
#include "Settings/Library/Views/templates-settings-view.h"

#include "Database/Schema/settings-schema.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/help-link.h"
#include "Platform/QebKit/qeb-localize.h"
#include "Platform/Store/managed-object-context.h"
#include "Settings/Library/Token/template-transformers.h"
#include "Settings/Library/Views/app-help-section.h"
#include "Settings/Library/Views/qk-token-settings-field.h"
#include "Settings/UserDefaults/Views/settings-container.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using platform::lc;

namespace {

// Ties a settings key to its label and to the reset method of the same setting. Key and method
// must match, or a row's button would reset another row's template.
struct TemplateRow
{
    QStringView key;
    const char *labelKey;
    void (QKSettingsExport::*reset)() const;
};

// The order here is the order of the rows on the page.
const TemplateRow templateRows[] = {
    {SettingsSchema::Keys::sTemplateExport, "s.template.fileName",
     &QKSettingsExport::doResetFileTemplate},
    {SettingsSchema::Keys::sTemplatePDFTopLeft, "s.template.topLeft",
     &QKSettingsExport::doResetTopLeftCorner},
    {SettingsSchema::Keys::sTemplatePDFTopRight, "s.template.topRight",
     &QKSettingsExport::doResetTopRightCorner},
    {SettingsSchema::Keys::sTemplatePDFBottomLeft, "s.template.bottomLeft",
     &QKSettingsExport::doResetBottomLeftCorner},
    {SettingsSchema::Keys::sTemplatePDFBottomRight, "s.template.bottomRight",
     &QKSettingsExport::doResetBottomRightCorner},
    {SettingsSchema::Keys::sTemplateBankReason, "s.template.reason",
     &QKSettingsExport::doResetReason},
};

// Returns null for a null library and for one without a main context; the constructor then leaves
// the page without fields.
std::shared_ptr<SettingsSchema> settingsOf(const std::shared_ptr<QKFolvaraLibrary> &library)
{
    const auto moc = library ? library->mainContext() : nullptr;
    return moc ? SettingsSchema::vqSingleton(*moc) : nullptr;
}

} // namespace

// m_settings is declared before m_page in the class, so it is already set when the lambda copies
// it. The page's source therefore keeps answering with this same record.
TemplatesSettingsView::TemplatesSettingsView(const std::shared_ptr<QKFolvaraLibrary> &library,
                                             QWidget *parent)
    : QWidget(parent), m_settings(settingsOf(library)),
      m_page([settings = m_settings] { return settings; })
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    if (m_settings) {
        column->addWidget(SettingsContainer::makeExplanation(QKSettingsExport::tooltip()));
        m_palette = new QKTokenSettingsReadOnlyField;
        m_palette->setObjectValue(QKSettingsExport::paletteElements());
        column->addWidget(m_palette);

        auto *grid = new QGridLayout;
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(4);
        grid->setColumnStretch(1, 1);
        int row = 0;
        // Each entry takes two grid rows, the field's line and its preview: the third entry, for
        // example, sits in rows 4 and 5.
        for (const TemplateRow &entry : templateRows) {
            const QString key = entry.key.toString();
            auto *field = new QKTokenSettingsField;
            field->setAccessibleName(lc(QString::fromLatin1(entry.labelKey)));
            field->setToolTip(QKSettingsExport::tooltip());
            field->bindTemplate(m_settings, key);
            auto *preview = new QLabel;
            preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
            // Reads the field and not the record, so the field must already show a new value when
            // this runs.
            auto showPreview = [preview, field] {
                preview->setText(QKTokenTransformer::applyFormat(field->objectValue()));
            };
            // Fills the preview at the start, since the connections below report later changes
            // only.
            showPreview();
            connect(field, &QKTokenSettingsField::objectValueEdited, preview, showPreview);
            // Catches changes that don't come from typing in the field, such as a reset. The
            // callback holds plain pointers to the field and the preview, so it must not outlive
            // them.
            const auto id = m_settings->addObserver(
                key, [showPreview](const platform::ManagedObject::Change &) { showPreview(); });
            // The lambda holds its own reference to the record because child widgets are deleted
            // after this view's members: m_settings is already gone by then.
            connect(field, &QObject::destroyed,
                    [settings = m_settings, id] { settings->removeObserver(id); });
            auto *reset = new QPushButton(lc(QStringLiteral("s.template.reset")));
            connect(reset, &QPushButton::clicked, this,
                    [this, method = entry.reset] { (m_page.*method)(); });
            auto *label = new QLabel(lc(QString::fromLatin1(entry.labelKey)));
            label->setBuddy(field);
            // The label on the field's line, the preview below with room before the next row.
            grid->addWidget(label, row, 0, Qt::AlignRight | Qt::AlignVCenter);
            grid->addWidget(field, row, 1);
            grid->addWidget(reset, row, 2, Qt::AlignVCenter);
            preview->setContentsMargins(0, 0, 0, 6);
            grid->addWidget(preview, row + 1, 1);
            row += 2;
            // The maps don't own the widgets; the widget tree deletes them.
            m_fields[key] = field;
            m_previews[key] = preview;
            m_resets[key] = reset;
        }
        column->addLayout(grid);
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppHelpSection(lc(QStringLiteral("s.tab.templates")),
                                         QUrl(vqHelpLink(u"template")), content, true));
}

// Null for a key outside the table, and for every key when there was no settings record.
QKTokenSettingsField *TemplatesSettingsView::fieldFor(const QString &key) const
{
    const auto found = m_fields.find(key);
    return found == m_fields.end() ? nullptr : found->second;
}

QLabel *TemplatesSettingsView::previewFor(const QString &key) const
{
    const auto found = m_previews.find(key);
    return found == m_previews.end() ? nullptr : found->second;
}

QPushButton *TemplatesSettingsView::resetFor(const QString &key) const
{
    const auto found = m_resets.find(key);
    return found == m_resets.end() ? nullptr : found->second;
}
