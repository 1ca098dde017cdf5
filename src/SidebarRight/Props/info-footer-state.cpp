/*
 * Picks the footer's element from the state of the document, and the confirm button's action from
 * that element and the Option key.
 */
#include "SidebarRight/Props/info-footer-state.h"

#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"

InfoFooterElement vqInfoFooterElement(const DocumentSchema &document,
                                      const SettingsSchema &settings)
{
    const bool modeOn = settings.sRevisionSafetyMode() != 0;
    // Tested first, so a confirmed document that is being processed shows progress and not the
    // unlock button.
    if (document.busy())
        return InfoFooterElement::busy;
    if (document.confirmed())
        return modeOn ? InfoFooterElement::unlock : InfoFooterElement::none;
    return modeOn ? InfoFooterElement::finalize : InfoFooterElement::confirm;
}

InfoConfirmAction vqInfoConfirmAction(InfoFooterElement element, const DocumentSchema &document,
                                      bool showPayment, bool optionKeyDown)
{
    // Leaves before the key is looked at, so Option has no effect on finalizing.
    if (element == InfoFooterElement::finalize)
        return {QStringLiteral("gobd.finalize"), false};
    if (showPayment && document.vqReadIsReceipt() && optionKeyDown)
        return {QStringLiteral("Confirm and Paid"), true};
    return {QStringLiteral("Confirm and Next"), false};
}
