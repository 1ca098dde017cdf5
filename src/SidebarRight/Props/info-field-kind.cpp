/*
 * Filters a fixed table of row rules down to the rows the info panel shows for one document. Kinds
 * are appended as the table is walked, so the order of the table is the display order. A row has
 * to pass all of its conditions: document type, debug mode and settings switch.
 */
#include "SidebarRight/Props/info-field-kind.h"

#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"

namespace {

using Switch = bool (SettingsSchema::*)() const;

// One row with its conditions; a null switch or a false flag puts no restriction on it.
struct InfoFieldRule
{
    InfoFieldKind kind;
    Switch shown; // the settings switch; none: shown without settings too
    bool untypedOnly; // money rows: not for documents with a document type
    bool debugOnly;
};

const InfoFieldRule rules[] = {
    {InfoFieldKind::inOutDoc, nullptr, false, false},
    {InfoFieldKind::reference, &SettingsSchema::sShowReference, false, false},
    {InfoFieldKind::title, &SettingsSchema::sShowTitle, false, false},
    {InfoFieldKind::date, nullptr, false, false},
    {InfoFieldKind::gross, nullptr, true, false},
    {InfoFieldKind::taxValues, &SettingsSchema::sShowTax, true, false},
    {InfoFieldKind::contact, &SettingsSchema::sShowContact, false, false},
    {InfoFieldKind::category, &SettingsSchema::sShowCategory, false, false},
    {InfoFieldKind::tags, &SettingsSchema::sShowTag, false, false},
    {InfoFieldKind::notes, &SettingsSchema::sShowNotes, false, false},
    {InfoFieldKind::payment, &SettingsSchema::sShowPayment, true, false},
    {InfoFieldKind::bank, &SettingsSchema::sShowBank, true, false},
    {InfoFieldKind::id, &SettingsSchema::sShowID, false, false},
    {InfoFieldKind::debug, nullptr, false, true},
};

} // namespace

QList<InfoFieldKind> vqInfoFieldKinds(const DocumentSchema &document,
                                      const SettingsSchema *settings, bool debugMode)
{
    const bool typed = !document.vqReadIsReceipt();
    QList<InfoFieldKind> kinds;
    for (const InfoFieldRule &rule : rules) {
        if (rule.untypedOnly && typed)
            continue;
        if (rule.debugOnly && !debugMode)
            continue;
        // The settings pointer is tested before the switch is called through it, so a row with a
        // switch is hidden when there is no settings record. A receipt outside debug mode then
        // shows inOutDoc, date and gross, a document with a document type only the first two.
        if (rule.shown && !(settings && (settings->*rule.shown)()))
            continue;
        kinds.append(rule.kind);
    }
    return kinds;
}
