/*
 * Ends a share request once and reports the exit status through the ended signal. Completion and
 * cancelling share one flag, so whichever comes first decides the status.
 */
#include "ShareExtension/share-extension-context.h"

ShareExtensionContext::ShareExtensionContext(QList<ShareExtensionItem> inputItems, QObject *parent)
    : QObject(parent), m_inputItems(std::move(inputItems))
{ }

void ShareExtensionContext::completeRequest(Outcome outcome,
                                            const std::function<void(bool expired)> &handler)
{
    // Read before the flag is set, so the handler hears false for the call that ends the request
    // and true for a later one.
    const bool expired = m_ended;
    if (!m_ended) {
        // Set before the signal, so a slot that calls back in finds the request already ended.
        m_ended = true;
        Q_EMIT ended(int(outcome));
    }
    if (handler)
        handler(expired);
}

void ShareExtensionContext::cancelRequest(int errorCode)
{
    if (m_ended)
        return;
    m_ended = true;
    // Any code other than 3072 counts as a failure and gives status 2.
    Q_EMIT ended(errorCode == userCancelledErrorCode ? int(Outcome::cancelled)
                                                     : int(Outcome::failed));
}
