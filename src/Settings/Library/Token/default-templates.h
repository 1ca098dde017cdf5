#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

class SettingsSchema;

// The templates that a new library receives, and that the reset actions of the settings write
// again, as archived template text. Token titles are the localised texts of their English
// words.

// A list of one plain token with the title (localised) and the key.
QString singleTokenTemplate(const QString &title, const QString &key);
// One plain token: title "Title", key "title".
QString defaultTitleTemplate();
// One plain token: title "Reference", key "name".
QString defaultNameTemplate();
// Date ("iso") "-" Contact "-" Unique ID ("short").
QString defaultExportFileNameTemplate();
// One amount token: title "Amount", key "gross".
QString defaultAmountTemplate();
// One date token: title "Date", key "date", option "iso".
QString defaultDateTemplate();
// One counter token: title "Counter", key "counter".
QString defaultCounterTemplate();

// The seven template settings of a new library by settings key: the export file name, the four
// PDF corners (reference, date, title, amount), the bank transfer reason (title) and the
// reference number (counter), made now, their titles in the user's current language.
QVariantMap defaultTemplateSettings();

// Writes the seven template settings of a new library: the export file name, the four PDF
// corners (reference, date, title, amount), the bank transfer reason (title) and the
// reference number (counter). Nothing is saved.
void vqSetDefaultTemplates(SettingsSchema &settings);
