/*
 * Turns update notifications into rebuilt trees and fresh badge texts. A handler gives its work to
 * a debouncer, whose action hops to the main thread, starts the slow part on the global thread
 * pool and posts the result back to the main thread. There the new tree replaces the old one, or
 * the new counts are written into the current tree. Every path through a rebuild or recount calls
 * its done callback, also when the work is given up. The handlers do nothing before start() has
 * created the debouncers or after stop() has taken them away.
 */
#include "Tree/qk-tree-refresh.h"

#include "Database/CoreData/context-helpers.h"
#include "Database/CoreData/qk-private-managed-object-context.h"
#include "Database/Schema/document-schema.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/debouncer-async.h"
#include "Libs/Extensions/notification-names.h"
#include "Libs/LoggingCommon/user-log-store.h"
#include "Platform/Dock/dock-tile.h"
#include "Platform/Foundation/notification-center.h"
#include "Platform/Foundation/thread-mailbox.h"
#include "Tree/qk-tree-factory.h"

#include <QThreadPool>

namespace {

void onMainThread(std::function<void()> work)
{
    platform::ThreadMailbox::mainThread().post(std::move(work));
}

void inBackground(std::function<void()> work)
{
    QThreadPool::globalInstance()->start(std::move(work));
}

bool isClosing(const QKFolvaraLibrary &library)
{
    const LibraryState state = library.libraryState();
    return state == LibraryState::closing || state == LibraryState::closed;
}

} // namespace

QKTreeRefresh::QKTreeRefresh(QObject *parent)
    : QKTreeRefresh(std::make_shared<QKTreeFactory>(), parent)
{ }

QKTreeRefresh::QKTreeRefresh(std::shared_ptr<QKTreeFactory> factory, QObject *parent)
    : QObject(parent), m_factory(std::move(factory))
{ }

// Work already handed out holds only a weak reference to m_alive, which expires with the members,
// so nothing has to be waited for here.
QKTreeRefresh::~QKTreeRefresh()
{
    stop();
}

void QKTreeRefresh::setLibrary(const std::weak_ptr<QKFolvaraLibrary> &library)
{
    m_library = library;
    m_factory->setLibrary(library);
}

// The fallback is looked up on each call, so two calls can give different libraries; a step that
// needs one library throughout keeps the returned pointer.
std::shared_ptr<QKFolvaraLibrary> QKTreeRefresh::library() const
{
    if (auto library = m_library.lock())
        return library;
    return QKFolvaraLibrary::currentLibrary();
}

const platform::Predicate &QKTreeRefresh::dockUnconfirmedPredicate()
{
    // Initialising a function-local static is thread-safe, which matters because the recount asks
    // for the predicate on a pool thread.
    static const platform::Predicate predicate = platform::Predicate::fromFormat(
        u"(deleted_ <> TRUE AND archived <> TRUE) AND confirmed == false");
    return predicate;
}

void QKTreeRefresh::start()
{
    if (isStarted())
        return;
    // The factory has no fallback of its own, so it is given the library that is current at this
    // moment.
    if (m_library.expired())
        m_factory->setLibrary(QKFolvaraLibrary::currentLibrary());
    m_renderDebouncer = std::make_shared<VqDebouncerAsync>(0.3);
    m_badgeDebouncer = std::make_shared<VqDebouncerAsync>(0.5);
    // The handlers use the debouncers and the tree without a lock and so must run on this object's
    // thread, whichever thread posts.
    const auto delivery = platform::NotificationDelivery::onThreadOf(this);
    m_observers.addObserver(NotificationName::vqShouldUpdateTree, delivery,
                            [this](const platform::Notification &) { handleUpdateTreeLazy(); });
    m_observers.addObserver(
        NotificationName::vqShouldUpdateView, delivery, [this](const platform::Notification &note) {
            // Only this notification is matched against the window's library; the other two are
            // acted on whatever they carry.
            const auto owner = library();
            if (NotificationName::isForLibrary(note.userInfo,
                                               owner ? owner->mainContext().get() : nullptr))
                handleUpdateTreeImmediate();
        });
    m_observers.addObserver(NotificationName::vqShouldUpdateBadge, delivery,
                            [this](const platform::Notification &) { handleUpdateBadges(); });
    // Must follow the creation of the debouncers, since the handler does nothing without them.
    handleUpdateTreeImmediate();
}

void QKTreeRefresh::stop()
{
    m_observers.removeObservers();
    for (auto *debouncer : {&m_renderDebouncer, &m_badgeDebouncer}) {
        // A missing debouncer is skipped, so stop() can run twice, as when the host calls it
        // before the destructor does.
        if (*debouncer) {
            // Disposing waits for an action being started; never from inside one.
            inBackground([gone = std::move(*debouncer)] { gone->dispose(); });
            debouncer->reset();
        }
    }
}

std::function<void(VqAsyncDone)>
QKTreeRefresh::whileAlive(std::function<void(VqAsyncDone)> work) const
{
    return [alive = std::weak_ptr<int>(m_alive), work = std::move(work)](VqAsyncDone done) {
        onMainThread([alive, work, done] {
            // The check and the work run in one go on the main thread, where this object is also
            // destroyed, so it cannot vanish between them.
            if (alive.lock())
                work(done);
            else
                done();
        });
    };
}

void QKTreeRefresh::handleUpdateTreeLazy()
{
    if (m_renderDebouncer)
        m_renderDebouncer->debounce(
            whileAlive([this](VqAsyncDone done) { rebuildTree(done, false); }));
}

void QKTreeRefresh::handleUpdateTreeImmediate()
{
    if (m_renderDebouncer)
        m_renderDebouncer->runNow(
            whileAlive([this](VqAsyncDone done) { rebuildTree(done, true); }));
}

void QKTreeRefresh::handleUpdateBadges()
{
    if (m_badgeDebouncer)
        m_badgeDebouncer->debounce(whileAlive([this](VqAsyncDone done) { recountBadges(done); }));
}

void QKTreeRefresh::rebuildTree(VqAsyncDone done, bool thenRecount)
{
    // An immediate rebuild may start while an older one still runs; the older one can end
    // last and must not put back the tree as it was before the change.
    const quint64 generation = ++m_rebuildsStarted;
    // The pool thread works through its own reference to the factory; `this` is merely carried
    // along and used after the check on the main thread.
    inBackground([this, factory = m_factory, alive = std::weak_ptr<int>(m_alive), done, thenRecount,
                  generation] {
        QKTreeContent content = factory->generateContent();
        onMainThread(
            [this, alive, done, thenRecount, generation, content = std::move(content)]() mutable {
                if (!alive.lock()) {
                    done();
                    return;
                }
                // If rebuilds 1 and 2 overlap and 2 ends first, m_newestAssigned is 2 and the late
                // result 1 is dropped, as 1 < 2.
                if (generation < m_newestAssigned) {
                    done();
                    return;
                }
                m_newestAssigned = generation;
                // An equal tree is not assigned, which spares the outline a reload; the recount
                // still follows, since counts can change under an unchanged tree.
                if (!qkTreeContentEqual(content, m_treeContent))
                    assignContent(std::move(content));
                if (thenRecount)
                    handleUpdateBadges();
                done();
            });
    });
}

void QKTreeRefresh::assignContent(QKTreeContent content)
{
    const std::shared_ptr<QKFolvaraLibrary> library = this->library();
    // Parents and badge texts are set before the tree is assigned and announced, so that listeners
    // see it complete.
    for (const QKTreeObjectPtr &root : content)
        root->updateParents();
    m_factory->applyBadges(content, library ? &library->userLog() : nullptr);
    m_treeContent = std::move(content);
    Q_EMIT treeContentChanged();
}

void QKTreeRefresh::recountBadges(VqAsyncDone done)
{
    const std::shared_ptr<QKFolvaraLibrary> library = this->library();
    if (!library || isClosing(*library) || !library->mainContext()) {
        done();
        return;
    }
    const auto moc = vqCreatePrivateContext(library->mainContext());
    // `nodes` keeps the counted tree alive if a rebuild replaces it meanwhile. Counts are stored
    // by uid, so they still fit the newer tree that is current when the badges are applied.
    inBackground([this, moc, factory = m_factory, nodes = m_treeContent,
                  alive = std::weak_ptr<int>(m_alive), done] {
        const std::int64_t total
            = vqCount(*moc, DocumentSchema::entityName.toString(), dockUnconfirmedPredicate());
        factory->updateBadgeCounts(nodes, *moc);
        moc->performAndWait([&] { moc->reset(); });
        onMainThread([this, alive, done, total] {
            if (!alive.lock()) {
                done();
                return;
            }
            // Asked again because the library may have begun to close during the count; its result
            // is then dropped.
            const std::shared_ptr<QKFolvaraLibrary> library = this->library();
            if (library && isClosing(*library)) {
                done();
                return;
            }
            m_factory->applyBadges(m_treeContent, library ? &library->userLog() : nullptr);
            platform::NotificationCenter::defaultCenter().post(
                NotificationName::vqShouldUpdateTreeCell);
            // A total of 12 shows "12"; a total of 0 removes the label.
            platform::DockTile::shared().setBadgeLabel(
                total >= 1 ? std::optional<QString>(QString::number(total)) : std::nullopt);
            Q_EMIT badgesChanged();
            done();
        });
    });
}
