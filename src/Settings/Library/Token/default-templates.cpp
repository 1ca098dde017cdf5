/*
 * Builds the default templates and writes them to the settings. A template is a list of tokens and
 * literal strings, serialised to text by archived(). The functions for single templates feed
 * defaultTemplateSettings(), which assigns them to settings keys, and vqSetDefaultTemplates()
 * copies that map into a schema.
 */
#include "Settings/Library/Token/default-templates.h"

#include "Database/Schema/settings-schema.h"
#include "Platform/QebKit/qeb-localize.h"
#include "Settings/Library/Token/qk-token.h"
#include "Settings/Library/Token/template-archive.h"

namespace {

// The title is looked up in the user's language here and goes into the token as finished text, so
// an archived template keeps the language it was made in. The key is passed on untranslated.
QVariant token(QKToken::Kind kind, const char *title, const char *key,
               const std::optional<QString> &option = std::nullopt)
{
    return QVariant::fromValue(QKToken::make(kind, platform::lc(QString::fromLatin1(title)),
                                             QString::fromLatin1(key), option));
}

QString archived(const QVariantList &elements)
{
    return vqFolvaraDataSerialize(elements);
}

} // namespace

// Expects the English title, as the translation happens here; passing a title that is already
// localised would look it up twice.
QString singleTokenTemplate(const QString &title, const QString &key)
{
    return archived(
        {QVariant::fromValue(QKToken::make(QKToken::Kind::plain, platform::lc(title), key))});
}

QString defaultTitleTemplate()
{
    return singleTokenTemplate(QStringLiteral("Title"), QStringLiteral("title"));
}

QString defaultNameTemplate()
{
    return singleTokenTemplate(QStringLiteral("Reference"), QStringLiteral("name"));
}

QString defaultExportFileNameTemplate()
{
    const QString hyphen = QStringLiteral("-");
    // Five elements: the hyphens are plain strings between the three tokens, not tokens
    // themselves.
    return archived({token(QKToken::Kind::date, "Date", "date", QStringLiteral("iso")), hyphen,
                     token(QKToken::Kind::plain, "Contact", "contact"), hyphen,
                     token(QKToken::Kind::uid, "Unique ID", "uid", QStringLiteral("short"))});
}

QString defaultAmountTemplate()
{
    return archived({token(QKToken::Kind::amount, "Amount", "gross")});
}

QString defaultDateTemplate()
{
    return archived({token(QKToken::Kind::date, "Date", "date", QStringLiteral("iso"))});
}

QString defaultCounterTemplate()
{
    return archived({token(QKToken::Kind::counter, "Counter", "counter")});
}

QVariantMap defaultTemplateSettings()
{
    using Keys = SettingsSchema::Keys;
    // Archived once and used for two settings, the bottom left corner and the bank reason.
    const QString title = defaultTitleTemplate();
    return {
        {Keys::sTemplateExport.toString(), defaultExportFileNameTemplate()},
        {Keys::sTemplatePDFTopLeft.toString(), defaultNameTemplate()},
        {Keys::sTemplatePDFTopRight.toString(), defaultDateTemplate()},
        {Keys::sTemplatePDFBottomLeft.toString(), title},
        {Keys::sTemplatePDFBottomRight.toString(), defaultAmountTemplate()},
        {Keys::sTemplateBankReason.toString(), title},
        {Keys::sTemplateReference.toString(), defaultCounterTemplate()},
    };
}

void vqSetDefaultTemplates(SettingsSchema &settings)
{
    const QVariantMap templates = defaultTemplateSettings();
    // Overwrites what the settings hold under these keys and leaves other keys alone.
    for (auto it = templates.constBegin(); it != templates.constEnd(); ++it)
        settings.setValue(it.key(), it.value());
}
