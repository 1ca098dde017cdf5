#pragma once

#include <QString>

class DocumentSchema;
class SettingsSchema;

// What the footer of the info panel offers for the shown document, in this order of
// precedence: a progress bar while it is being processed, the unlock button while it is
// locked (confirmed, revision-safety mode not 0), the confirm button (the finalize button
// while the mode is not 0) while it is open, and nothing for a confirmed document.
enum class InfoFooterElement {
    busy,
    unlock,
    confirm,
    finalize,
    none,
};

InfoFooterElement vqInfoFooterElement(const DocumentSchema &document,
                                      const SettingsSchema &settings);

// The confirm button's action: its text key, and whether pressing it marks the document paid.
// Only the button reading "Confirm and Paid" marks it paid (Option held over a receipt while
// the payment row is shown); the finalize button and "Confirm and Next" never do, whatever
// keys are held.
struct InfoConfirmAction
{
    QString textKey;
    bool paid = false;
};
InfoConfirmAction vqInfoConfirmAction(InfoFooterElement element, const DocumentSchema &document,
                                      bool showPayment, bool optionKeyDown);
