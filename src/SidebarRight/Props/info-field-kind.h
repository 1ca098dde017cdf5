#pragma once

#include <QList>

class DocumentSchema;
class SettingsSchema;

// The rows of the info panel, in display order.
enum class InfoFieldKind {
    inOutDoc,
    reference,
    title,
    date,
    gross,
    taxValues,
    contact,
    category,
    tags,
    notes,
    payment,
    bank,
    id,
    debug,
};

// The rows shown for a document: each row appears when its conditions hold (the library's
// visibility switch, where it has one, needs a settings record; money rows only for
// documents without document type; the debug row only in debug mode).
QList<InfoFieldKind> vqInfoFieldKinds(const DocumentSchema &document,
                                      const SettingsSchema *settings, bool debugMode);
