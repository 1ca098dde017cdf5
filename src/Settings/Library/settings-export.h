#pragma once

#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>

class SettingsSchema;

// The templates page of the library settings, without its view: the reset actions of the six
// export templates and the palette of tokens that the user drags into template fields. The
// page's view (the template fields bound to the settings through the
// "VqTemplateTokenTransformer", the reset buttons and the palette field) calls these.
class QKSettingsExport
{
public:
    // Answers the shared settings record of the page's library (its own, else the current
    // one), or none.
    using SettingsSource = std::function<std::shared_ptr<SettingsSchema>()>;

    explicit QKSettingsExport(SettingsSource settingsShare);

    // Each writes its setting's default template into the library's settings record, on the
    // main thread; without a library or settings record nothing happens. Nothing is saved:
    // the library's usual saving stores the change.
    void doResetFileTemplate() const;
    void doResetTopLeftCorner() const;
    void doResetTopRightCorner() const;
    void doResetBottomLeftCorner() const;
    void doResetBottomRightCorner() const;
    void doResetReason() const;

    // The palette: thirteen tokens without option, one blank between two: reference, title,
    // date, amount, net, tax, currency, contact, category, tags, notes, payment date, uid.
    static QVariantList paletteElements();
    // The localised text of "s.templateTooltip".
    static QString tooltip();

private:
    void reset(void (SettingsSchema::*setter)(const std::optional<QString> &),
               const QString &value) const;

    SettingsSource m_settingsShare;
};
