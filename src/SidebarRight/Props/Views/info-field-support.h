#pragma once

#include "Platform/Store/managed-object.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class DocumentSchema;
class QLabel;
class QWidget;

// What the money fields of the info panel share: the document a field represents, its
// caption, and watching some keys of that document.

// The represented document, or none for anything else.
std::shared_ptr<DocumentSchema> infoFieldDocument(const QVariant &representedObject);

// The small caption above a field's value.
QLabel *infoFieldCaption(const QString &text, QWidget *parent);

// Observers of keys of one document, removed when watching stops or this goes away. A change
// calls `changed` on the main thread, later, and only while `context` lives: changes may
// come from a save on another queue.
class DocumentKeyObservers
{
public:
    DocumentKeyObservers() = default;
    ~DocumentKeyObservers() { stop(); }
    DocumentKeyObservers(const DocumentKeyObservers &) = delete;
    DocumentKeyObservers &operator=(const DocumentKeyObservers &) = delete;

    void watch(const std::shared_ptr<DocumentSchema> &document, const QStringList &keys,
               QObject *context, std::function<void()> changed);
    void stop();

private:
    std::shared_ptr<DocumentSchema> m_document;
    std::vector<platform::ManagedObject::ObserverId> m_ids;
};
