/*
 * Runs a unit of work and the save after it as one counted step, where runOnThreadContext picks
 * the context and turns the errors rethrown by runDirect into false.
 */
#include "Database/CoreData/core-data-manager.h"

#include "Database/CoreData/core-data-error.h"
#include "Database/CoreData/qk-private-managed-object-context.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/QebKit/qeb-queue.h"

VqCoreDataManager::VqCoreDataManager(std::shared_ptr<platform::ManagedObjectContext> moc)
    : m_moc(std::move(moc))
{ }

void VqCoreDataManager::runDirect(const Work &work, platform::ManagedObjectContext &context)
{
    // Raised before m_closed is read: a close path that marks the manager closed and then waits
    // for zero either sees this call in the count, or this call sees the mark and refuses.
    ++m_atomicCounter;
    try {
        if (m_closed.load())
            throw VqCoreDataError(VqCoreDataError::Code::managerClosed);
        work(context);
        context.save();
    } catch (const std::exception &e) {
        vqLog().warning(QStringLiteral("CoreData operation failed: ") + vqErrorFullDescription(e));
        --m_atomicCounter;
        throw;
    } catch (...) {
        --m_atomicCounter;
        throw;
    }
    --m_atomicCounter;
}

bool VqCoreDataManager::runOnThreadContext(const Work &work)
{
    if (m_closed.load())
        return false;
    const std::shared_ptr<platform::ManagedObjectContext> context
        = platform::QebQueue::isMain() ? m_moc : vqCreatePrivateContext(m_moc);
    bool succeeded = false;
    // runDirect needs to be on the context's queue, which this call provides.
    context->performAndWait([&] {
        try {
            runDirect(work, *context);
            succeeded = true;
        } catch (const std::exception &) {
            // logged by runDirect
        }
    });
    return succeeded;
}
