/*
 * Small helpers for info panel rows: they unpack the represented document, make captions and
 * forward key changes of one document to a callback.
 */
#include "SidebarRight/Props/Views/info-field-support.h"

#include "Database/Schema/document-schema.h"

#include <QLabel>

std::shared_ptr<DocumentSchema> infoFieldDocument(const QVariant &representedObject)
{
    // The variant must hold exactly this pointer type. Records of another class pass here, then
    // become null in the cast.
    if (representedObject.metaType() != QMetaType::fromType<platform::ManagedObjectPtr>())
        return nullptr;
    return std::dynamic_pointer_cast<DocumentSchema>(
        representedObject.value<platform::ManagedObjectPtr>());
}

QLabel *infoFieldCaption(const QString &text, QWidget *parent)
{
    auto *caption = new QLabel(text, parent);
    caption->setObjectName(QStringLiteral("caption"));
    QFont small = caption->font();
    // A 10 point font becomes 8.5 points.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    caption->setFont(small);
    return caption;
}

void DocumentKeyObservers::watch(const std::shared_ptr<DocumentSchema> &document,
                                 const QStringList &keys, QObject *context,
                                 std::function<void()> changed)
{
    // Watching again replaces the earlier observers, and a null document just ends watching.
    stop();
    if (!document)
        return;
    m_document = document;
    const QPointer<QObject> guard(context);
    for (const QString &key : keys) {
        m_ids.push_back(document->addObserver(key, [guard, changed](const auto &) {
            QMetaObject::invokeMethod(
                guard.data(),
                [guard, changed] {
                    // The context can die between queuing and delivery, so it is checked again
                    // here.
                    if (guard)
                        changed();
                },
                Qt::QueuedConnection);
        }));
    }
}

void DocumentKeyObservers::stop()
{
    if (m_document) {
        // The ids belong to m_document, so they are removed before it is released. A second stop
        // does nothing.
        for (const auto id : m_ids)
            m_document->removeObserver(id);
    }
    m_ids.clear();
    m_document.reset();
}
