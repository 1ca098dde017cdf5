#pragma once

#include "Libs/Extensions/async-done.h"
#include "Libs/Extensions/notification-observer.h"
#include "TreeObjects/qk-tree-object.h"

#include <QObject>
#include <memory>

class QKFolvaraLibrary;
class QKTreeFactory;
class VqDebouncerAsync;

// Keeps one window's source list current; both window layouts own one. Bursts of
// "vq_shouldUpdateTree" become one rebuild 0.3 s after the last; "vq_shouldUpdateView"
// rebuilds at once and recounts 0.5 s after that; "vq_shouldUpdateBadge" recounts after
// 0.5 s. Building and counting run on background threads with private contexts; the main
// thread only compares, replaces `treeContent` and writes badge texts, and shows the number
// of unconfirmed documents on the dock tile.
//
// Main thread. Work still under way when the object goes finds it gone and does nothing; a
// closing window never waits for it.
class QKTreeRefresh : public QObject
{
    Q_OBJECT
public:
    explicit QKTreeRefresh(QObject *parent = nullptr);
    // With a factory of the caller's (tests pace the builds).
    explicit QKTreeRefresh(std::shared_ptr<QKTreeFactory> factory, QObject *parent = nullptr);
    ~QKTreeRefresh() override;

    const std::shared_ptr<QKTreeFactory> &treeFactory() const { return m_factory; }
    // The library of the host's window; without one the current library is used.
    void setLibrary(const std::weak_ptr<QKFolvaraLibrary> &library);
    std::shared_ptr<QKFolvaraLibrary> library() const;

    const QKTreeContent &treeContent() const { return m_treeContent; }

    // The host became visible: debouncers, observers and one immediate rebuild.
    void start();
    // The host is hidden or going: observers and debouncers go; later requests do nothing.
    void stop();
    bool isStarted() const { return m_renderDebouncer != nullptr; }

    void handleUpdateTreeLazy();
    void handleUpdateTreeImmediate();
    void handleUpdateBadges();

    static const platform::Predicate &dockUnconfirmedPredicate();

Q_SIGNALS:
    // A new tree was assigned (the outline reloads).
    void treeContentChanged();
    // A recount wrote new badge texts into the current tree.
    void badgesChanged();

private:
    // The debouncer's action: `work` on the main thread while this object lives, else done.
    std::function<void(VqAsyncDone)> whileAlive(std::function<void(VqAsyncDone)> work) const;
    void rebuildTree(VqAsyncDone done, bool thenRecount);
    void recountBadges(VqAsyncDone done);
    void assignContent(QKTreeContent content);

    std::shared_ptr<QKTreeFactory> m_factory;
    std::weak_ptr<QKFolvaraLibrary> m_library;
    QKTreeContent m_treeContent;
    std::shared_ptr<VqDebouncerAsync> m_renderDebouncer;
    std::shared_ptr<VqDebouncerAsync> m_badgeDebouncer;
    VqNotificationObserver m_observers {QStringLiteral("tree")};
    // Rebuilds numbered as they start; a result older than the one shown is dropped.
    quint64 m_rebuildsStarted = 0;
    quint64 m_newestAssigned = 0;
    // Work hops back to the main thread only while this lives.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
