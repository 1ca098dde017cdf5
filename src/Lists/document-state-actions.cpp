/*
 * Changes the state of the selected documents: confirmed, starred, kind and payment date. Each
 * action walks the selection and then saves the library's main context once, after all its
 * changes. confirm does more: it can also fill in payment dates and reference numbers, and after
 * the save it moves the selection to the next unconfirmed document.
 */
#include "Lists/document-state-actions.h"

#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Library/qk-folvara-library.h"

#include <QDate>
#include <algorithm>

namespace {

void save(const QKDocumentListActionHost &host)
{
    if (const std::shared_ptr<QKFolvaraLibrary> library = host.library())
        if (const auto moc = library->mainContext())
            vqSaveAndHandleError(*moc);
}

QDateTime startOfToday()
{
    return QDate::currentDate().startOfDay();
}

// False without a library or settings, which lets confirm use the library pointer unchecked once
// numbering is on.
bool referencesInUse(const QKFolvaraLibrary *library)
{
    const std::shared_ptr<SettingsSchema> settings = library ? library->settingsShare() : nullptr;
    return settings && settings->sShowReference();
}

} // namespace

bool QKDocumentStateActions::confirmMarksPaid(const QKFolvaraLibrary *library, bool optionHeld)
{
    const std::shared_ptr<SettingsSchema> settings = library ? library->settingsShare() : nullptr;
    return optionHeld && settings && settings->sShowPayment();
}

void QKDocumentStateActions::confirm(QKDocumentListActionHost &host, bool paid)
{
    // Taken before editing ends, so the loop works on the documents selected when the command
    // came.
    const Documents selected = host.selectedDocuments();
    host.endEditing();
    const std::shared_ptr<QKFolvaraLibrary> library = host.library();
    const bool numbering = referencesInUse(library.get());
    for (const auto &document : selected) {
        // An existing payment date is kept; otherwise the document's own date is used, and the
        // start of today for an undated one.
        if (paid && !document->paymentDate())
            document->setPaymentDate(document->date().value_or(startOfToday()));
        document->setConfirmed(true);
        // Only an unnamed document takes a number, so confirming a numbered one again uses up
        // none.
        if (numbering && !document->name()) {
            // The number is taken first and the counter advanced after it, so that every
            // document of one run gets its own. A template that gives nothing uses no number.
            const QString reference = library->nextReferenceNumber();
            if (!reference.isEmpty()) {
                document->setName(reference);
                library->updateNextReferenceNumber();
            }
        }
    }
    save(host);
    if (selected.empty())
        return;
    // Both lists are read again because they may differ after the save; without a hit the
    // selection stays.
    if (const auto next = nextUnconfirmed(host.arrangedDocuments(), host.selectedDocuments()))
        host.selectDocuments({next});
}

std::shared_ptr<DocumentSchema> QKDocumentStateActions::nextUnconfirmed(const Documents &arranged,
                                                                        const Documents &selected)
{
    std::size_t start = 0;
    if (!selected.empty()) {
        const auto last = std::find(arranged.begin(), arranged.end(), selected.back());
        if (last != arranged.end())
            start = std::size_t(last - arranged.begin());
    }
    const auto unconfirmed
        = [](const std::shared_ptr<DocumentSchema> &document) { return !document->confirmed(); };
    // Searches from the last selected document to the end, then once from the top: with C selected
    // in A, B, C, D and only A unconfirmed, the second search finds A. The last selected one is
    // itself included, so it is passed over only if already confirmed.
    auto hit = std::find_if(arranged.begin() + qsizetype(start), arranged.end(), unconfirmed);
    if (hit == arranged.end())
        hit = std::find_if(arranged.begin(), arranged.end(), unconfirmed);
    return hit == arranged.end() ? nullptr : *hit;
}

void QKDocumentStateActions::unconfirm(QKDocumentListActionHost &host)
{
    for (const auto &document : host.selectedDocuments()) {
        if (!document->vqIsLocked())
            document->setConfirmed(false);
    }
    save(host);
}

void QKDocumentStateActions::flag(QKDocumentListActionHost &host)
{
    // Each star flips on its own, so a mixed selection stays mixed.
    for (const auto &document : host.selectedDocuments())
        document->setStar(!document->star());
    save(host);
}

void QKDocumentStateActions::setKind(QKDocumentListActionHost &host, Kind kind)
{
    for (const auto &document : host.selectedDocuments()) {
        if (document->vqIsLocked())
            continue;
        if (kind == Kind::document)
            document->setVqIsDocument(true);
        else
            document->setVqIsCredit(kind == Kind::credit);
    }
    save(host);
}

void QKDocumentStateActions::markPaid(QKDocumentListActionHost &host, bool today)
{
    for (const auto &document : host.selectedDocuments()) {
        if (document->paymentDate())
            continue;
        // Unlike in confirm, an undated document gets no payment date here unless today was asked
        // for.
        if (today)
            document->setPaymentDate(startOfToday());
        else if (const auto date = document->date())
            document->setPaymentDate(*date);
    }
    save(host);
}
