#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

// What one objects-did-change of the library's main context asks for: the change objects of one
// transaction and the notifications that the views need.
struct ChangeCollectionContext
{
    QStringList changedItems {}; // uid of every record of the event, in the order met
    QVariantList outgoingChanges {}; // the change objects of the transaction
    qint64 timestamp = 0; // the transaction's time, whole seconds since 1970
    bool updateTree = false;
    bool updateBadge = false;
    bool updatePdfView = false;
    bool updateView = false;
    bool documentCount = false;
    bool revisionSafety = false;
    bool currencyChange = false;
    // The main context whose change this is: the renewal of the views goes to its library's
    // windows only.
    const void *library = nullptr;
    QStringList updateTreeCells {};
    QStringList updateEntityCells {};

    // Takes the time now.
    ChangeCollectionContext();

    // Sets the flags and appends the uid to the lists that a change of `key` ("DocumentSchema.
    // date": entity name, ".", attribute name) calls for.
    void markUpdates(const QString &key, const QString &uid);
    // Posts the notifications the flags and lists ask for, in their fixed order, synchronously
    // on the default notification center.
    void postUpdateNotifications() const;
};
