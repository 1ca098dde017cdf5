/*
 * Puts default templates back into the settings record and builds the list of tokens offered for
 * templates. The six reset actions differ only in the setter and the default they hand to reset(),
 * which fetches the record and writes to it. The palette and the tooltip need no record and are
 * static.
 */
#include "Settings/Library/settings-export.h"

#include "Database/Schema/settings-schema.h"
#include "Platform/QebKit/qeb-localize.h"
#include "Settings/Library/Token/default-templates.h"
#include "Settings/Library/Token/qk-token.h"

QKSettingsExport::QKSettingsExport(SettingsSource settingsShare)
    : m_settingsShare(std::move(settingsShare))
{ }

// The source is asked on each call, so the record is the one it answers at that moment. An empty
// source is checked first, since calling an empty std::function throws. The value arrives in the
// setter as a filled optional: the default is stored as text and the setting is not cleared.
void QKSettingsExport::reset(void (SettingsSchema::*setter)(const std::optional<QString> &),
                             const QString &value) const
{
    const std::shared_ptr<SettingsSchema> settings = m_settingsShare ? m_settingsShare() : nullptr;
    if (settings)
        ((*settings).*setter)(value);
}

void QKSettingsExport::doResetFileTemplate() const
{
    reset(&SettingsSchema::setSTemplateExport, defaultExportFileNameTemplate());
}

void QKSettingsExport::doResetTopLeftCorner() const
{
    reset(&SettingsSchema::setSTemplatePDFTopLeft, defaultNameTemplate());
}

void QKSettingsExport::doResetTopRightCorner() const
{
    reset(&SettingsSchema::setSTemplatePDFTopRight, defaultDateTemplate());
}

void QKSettingsExport::doResetBottomLeftCorner() const
{
    reset(&SettingsSchema::setSTemplatePDFBottomLeft, defaultTitleTemplate());
}

void QKSettingsExport::doResetBottomRightCorner() const
{
    reset(&SettingsSchema::setSTemplatePDFBottomRight, defaultAmountTemplate());
}

// Shares its default with the bottom left corner, so a change to defaultTitleTemplate() affects
// both.
void QKSettingsExport::doResetReason() const
{
    reset(&SettingsSchema::setSTemplateBankReason, defaultTitleTemplate());
}

QVariantList QKSettingsExport::paletteElements()
{
    struct Entry
    {
        QKToken::Kind kind;
        const char *title;
        const char *key;
    };
    // The titles are keys for the strings table and the last column is the key given to the token.
    // The order is the order shown.
    static constexpr Entry palette[] = {
        {QKToken::Kind::plain, "Reference", "name"},
        {QKToken::Kind::plain, "Title", "title"},
        {QKToken::Kind::date, "Date", "date"},
        {QKToken::Kind::amount, "Amount", "gross"},
        {QKToken::Kind::net, "Net", "vqNet"},
        {QKToken::Kind::tax, "Tax", "tax"},
        {QKToken::Kind::currency, "Currency", "currencyCode"},
        {QKToken::Kind::plain, "Contact", "contact"},
        {QKToken::Kind::plain, "Category", "category"},
        {QKToken::Kind::tags, "Tags", "tags"},
        {QKToken::Kind::plain, "Notes", "notes"},
        {QKToken::Kind::date, "Payment Date", "paymentDate"},
        {QKToken::Kind::uid, "Unique ID", "uid"},
    };
    QVariantList elements;
    for (const Entry &entry : palette) {
        // A blank goes before every token but the first, so 13 tokens give 25 elements with no
        // blank at either end.
        if (!elements.isEmpty())
            elements.append(QStringLiteral(" "));
        elements.append(QVariant::fromValue(
            QKToken::make(entry.kind, platform::lc(QString::fromLatin1(entry.title)),
                          QString::fromLatin1(entry.key))));
    }
    return elements;
}

QString QKSettingsExport::tooltip()
{
    return platform::lc(QStringLiteral("s.templateTooltip"));
}
