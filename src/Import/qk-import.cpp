#include "Import/qk-import.h"

#include "Cocoa/qk-undo-manager.h"
#include "Libs/Extensions/notification-names.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Foundation/notification-center.h"
#include "Platform/QebKit/qeb-queue.h"
#include "Platform/Store/managed-object-context.h"

#include <QVariantMap>
#include <algorithm>
#include <utility>

std::shared_ptr<QKImport>
QKImport::create(std::weak_ptr<ImportLibrary> library,
                 std::weak_ptr<platform::ManagedObjectContext> mainContext)
{
    std::shared_ptr<QKImport> module(new QKImport(std::move(library), std::move(mainContext)));
    // Reports come on the thread that changed the count and may outlive the module: the
    // observer holds it weakly and only hands the count to the main thread.
    const std::weak_ptr<QKImport> weak = module;
    module->m_countObserver = module->m_queue.addOperationCountObserver([weak](int count) {
        platform::QebQueue::main(
            [weak, count] {
                const std::shared_ptr<QKImport> self = weak.lock();
                // A report after the close (the library reference cleared) changes nothing.
                if (!self || !self->library())
                    return;
                vqLog().debug(QStringLiteral("Observed operation count change: ")
                              + QString::number(count));
                self->updateOperationCount(count);
            },
            true);
    });
    return module;
}

QKImport::QKImport(std::weak_ptr<ImportLibrary> library,
                   std::weak_ptr<platform::ManagedObjectContext> mainContext)
    : m_queue(QStringLiteral("de.vantrell.folvara.importQueue")), m_library(std::move(library)),
      m_mainContext(std::move(mainContext))
{
    m_queue.setQualityOfService(platform::Operation::QualityOfService::utility);
    m_queue.setMaxConcurrentOperationCount(1);
    m_queue.setSuspended(true);
}

QKImport::~QKImport()
{
    vqLog().debug(QStringLiteral("#deinit QKImport"));
    clearLibrary();
    m_queue.cancelAllOperations();
    m_queue.removeOperationCountObserver(m_countObserver);
    // The queue's own destructor then waits for what was running to see its cancellation.
}

std::shared_ptr<ImportLibrary> QKImport::library() const
{
    std::lock_guard locker(m_libraryLock);
    return m_library.lock();
}

void QKImport::clearLibrary()
{
    {
        std::lock_guard locker(m_libraryLock);
        m_library.reset();
    }
    // Reports are dropped from now on, so the count that would close the group never comes.
    closeLongGroup();
}

void QKImport::updateOperationCount(qint64 count)
{
    vqLog().debug(QStringLiteral("Operation count ") + QString::number(count));
    if (count < 1) {
        m_progressMax = 0;
        m_progressValue = 0;
        endLongGroup();
        vqLog().info(QStringLiteral("Progress: Finished progress"));
    } else {
        m_progressMax = std::max(m_progressMax, count);
        m_progressValue = m_progressMax - count;
        beginLongGroup();
        vqLog().info(QStringLiteral("Progress: %1 of %2").arg(m_progressValue).arg(m_progressMax));
    }
    const QVariantMap progress {{QStringLiteral("max"), m_progressMax},
                                {QStringLiteral("value"), m_progressValue}};
    platform::NotificationCenter::defaultCenter().post(NotificationName::vqShouldUpdateProgressUI,
                                                       nullptr,
                                                       {{NotificationName::objectKey, progress}});
}

void QKImport::stopAll(std::function<void()> completionBlock)
{
    vqLog().debug(QStringLiteral("Stop all imports ") + m_queue.name() + QStringLiteral(" (")
                  + QString::number(m_queue.operationCount()) + QStringLiteral(" operations)"));
    m_queue.cancelAllOperations();
    if (!completionBlock)
        return;
    // Waiting blocks a background thread, never the caller (the main thread, typically).
    const std::weak_ptr<QKImport> weak = weak_from_this();
    stopAllQueue().addOperation([weak, block = std::move(completionBlock)] {
        const std::shared_ptr<QKImport> self = weak.lock();
        if (!self)
            return;
        self->m_queue.waitUntilAllOperationsAreFinished();
        block();
    });
}

platform::OperationQueue &QKImport::stopAllQueue()
{
    // Never destroyed: a wait may still run while the process ends.
    static auto *const queue
        = new platform::OperationQueue(QStringLiteral("import stop-all waits"));
    return *queue;
}

std::shared_ptr<QKUndoManager> QKImport::importUndoManager() const
{
    if (!library())
        return nullptr;
    const std::shared_ptr<platform::ManagedObjectContext> context = m_mainContext.lock();
    if (!context)
        return nullptr;
    context->processPendingChanges();
    return std::dynamic_pointer_cast<QKUndoManager>(context->undoManager());
}

// The undo manager's long group spans the busy queue: everything done meanwhile, on any
// thread, undoes as one step named "Import". The module keeps the manager it opened the group
// on, so the group is closed there, also once the library is gone.
void QKImport::beginLongGroup()
{
    const std::shared_ptr<QKUndoManager> undo = importUndoManager();
    if (!undo)
        return;
    m_groupUndoManager = undo;
    undo->beginLongGroup();
}

void QKImport::endLongGroup()
{
    // The lookup lets the context hand over its last changes before the group closes.
    importUndoManager();
    closeLongGroup();
}

void QKImport::closeLongGroup()
{
    if (const std::shared_ptr<QKUndoManager> undo = std::exchange(m_groupUndoManager, {}).lock())
        undo->endLongGroup();
}
