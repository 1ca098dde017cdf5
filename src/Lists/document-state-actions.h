#pragma once

#include "Lists/document-list-action-host.h"

// The bookkeeping state of the selected documents: confirm (with the reference number), paid,
// unconfirm, flag and the kind. Each action reads the host's selection once, changes the
// records on the library's main context and saves it once; nothing is posted. Documents locked
// by revision safety keep their confirmation and kind; flag and paid change them too. Main
// thread.
class QKDocumentStateActions
{
public:
    using Documents = QKDocumentListActionHost::Documents;
    enum class Kind { credit, debit, document };

    // Confirms the selection in order; a document without reference gets the library's next
    // number (while references are in use), and with `paid` a payment date (its date, else
    // today; an existing one is kept). The selection then moves to the next unconfirmed listed
    // document below the last selected one, else from the top.
    static void confirm(QKDocumentListActionHost &host, bool paid);
    // Whether a plain confirm marks paid too: the library shows payments and Option is held.
    static bool confirmMarksPaid(const QKFolvaraLibrary *library, bool optionHeld);
    static void unconfirm(QKDocumentListActionHost &host);
    static void flag(QKDocumentListActionHost &host);
    static void setKind(QKDocumentListActionHost &host, Kind kind);
    // A payment date for documents without one: the document's date (none stays none), or
    // the start of today.
    static void markPaid(QKDocumentListActionHost &host, bool today);

    // The first unconfirmed document of `arranged` from the last selected one on, else from the
    // top; none when every listed document is confirmed.
    static std::shared_ptr<DocumentSchema> nextUnconfirmed(const Documents &arranged,
                                                           const Documents &selected);
};
