#pragma once

#include "Lists/document-list-action-host.h"

// The trash of the list: moving the selected documents there (archived), taking them out, and
// deleting them for good (deleted and archived). No record or file is removed, so that the
// change is synchronised like any other. Documents locked by revision safety stay where they
// are. Main thread.
class QKDocumentTrashActions
{
public:
    // Archives the unlocked selected documents; a running or queued import of one of them is
    // cancelled and its busy flag cleared first.
    static void trash(QKDocumentListActionHost &host);
    static void restore(QKDocumentListActionHost &host);
    // Asks on the list's window, then flags the unlocked selected documents as deleted. Without
    // a window nothing is asked and nothing happens.
    static void deleteForGood(QKDocumentListActionHost &host);
};
