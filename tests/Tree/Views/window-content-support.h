/*
 * Lets one test body run against two different window contents by hiding their differences behind
 * common accessors. The WindowContent constructor clears stored view state and, for the split
 * layout, installs the content factory; openLibrary() then fills a library, finds its window and
 * waits for content, tree and selection in turn. The accessors look up the controllers from the
 * window on each call and keep no copies that could go stale. The writing helpers change the main
 * context and save it, while the tree may follow later, so tests wait for the effect with
 * select(), waitForNode() or waitFor().
 */
#pragma once

// A real library window of a generated library, in the classic or the split layout, for the
// tests of the window's content: the source list host, the destination and the menus.
#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/base-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Library/Views/qk-folvara-window-controller.h"
#include "Library/Views/shell-fixture.h"
#include "Libs/Extensions/uid.h"
#include "Platform/Foundation/user-defaults.h"
#include "Tree/Views/destination-view-manager.h"
#include "Tree/Views/qk-main-view-controller.h"
#include "Tree/Views/qk-outline-view.h"
#include "Tree/Views/qk-source-list-pane.h"
#include "Tree/Views/qk-tree-controller.h"
#include "TreeLiquidGlass/Views/qk-content-view-controller.h"
#include "TreeLiquidGlass/Views/qk-main-split-view-controller.h"
#include "TreeLiquidGlass/Views/qk-sidebar-view-controller.h"

#include <QTest>
#include <gtest/gtest.h>

namespace contenttest {

// Decides which controller fills the window: QKMainViewController for classic,
// QKMainSplitViewController for split.
enum class Layout { classic, split };

// GoogleTest puts the result at the end of the test's name, so it must be unique for each value
// and made of letters, digits or underscores.
inline std::string layoutName(const testing::TestParamInfo<Layout> &info)
{
    return info.param == Layout::classic ? "Classic" : "Split";
}

// Clears the outline keys by prefix and the other two by exact name. It runs in the constructor
// and the destructor of WindowContent, so neither an earlier test nor this one leaves a view mode
// or selection behind. The loop goes over a copy, so keys can be removed on the way.
inline void forgetWindowDefaults()
{
    auto &defaults = platform::UserDefaults::standard();
    const QVariantMap all = defaults.dictionaryRepresentation();
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (it.key().startsWith(QStringLiteral("QKOutline")) || it.key() == u"ViewMode"
            || it.key() == u"QKMainViewController")
            defaults.removeObject(it.key());
    }
}

// The window of an opened library with its content in the chosen layout.
class WindowContent : public shelltest::ShellFixture
{
public:
    explicit WindowContent(Layout layout) : layout(layout)
    {
        forgetWindowDefaults();
        // The factory is set on the class and not on a window, so it has to be in place before
        // openLibrary() brings up the window.
        if (layout == Layout::split)
            QKFolvaraWindowController::setMainContentFactory(
                [](std::shared_ptr<QKFolvaraLibrary> library) -> VqViewControllerBase * {
                    return new QKMainSplitViewController(std::move(library));
                });
    }
    ~WindowContent() { forgetWindowDefaults(); }

    // Opens a new library with every section switched on; true once its tree is shown.
    bool openLibrary(const std::function<void(platform::ManagedObjectContext &)> &fill = {})
    {
        // Each wait below depends on the one before it and reports its own failure, so a timeout
        // tells how far the window got. Only a library that does not become ready returns false
        // without a message.
        library = open(libtest::makeLibraryFolder());
        if (!library || !waitFor([&] { return library->libraryState() == LibraryState::ready; }))
            return false;
        moc = library->mainContext();
        const auto settings = library->settingsShare();
        moc->performAndWait([&] {
            for (const char *key : {"sShowPayment", "sShowContact", "sShowCategory", "sShowTag"})
                settings->setValue(QString::fromLatin1(key), true);
        });
        // The caller's records go in after the settings and before the save, so a single save
        // covers both.
        if (fill)
            fill(*moc);
        vqSaveAndHandleError(*moc);
        window = windowOf(library);
        if (!window) {
            ADD_FAILURE() << "no window";
            return false;
        }
        window->window()->resize(1280, 800);
        if (!waitFor([&] { return host() && tree(); })) {
            ADD_FAILURE() << "no content";
            return false;
        }
        // The "tags" row exists only if the tree was built with the settings from above, so it
        // marks a tree that is up to date and not just present.
        if (!waitFor([&] { return tree()->indexForUID(QStringLiteral("tags")).isValid(); })) {
            ADD_FAILURE() << "no tree, " << tree()->content().size() << " roots, visible "
                          << window->window()->isVisible();
            return false;
        }
        // The selection can arrive after the rows. Tests that read the destination need it, so the
        // window does not count as open before.
        if (!waitFor([&] { return tree()->selectedNode() != nullptr; })) {
            ADD_FAILURE() << "no selection";
            return false;
        }
        return true;
    }

    // The source list sits in the sidebar controller in the split layout and in the main
    // controller itself in the classic one. The result is null while there is no window or no
    // content, which lets waits poll it.
    QKSourceListHost *host() const
    {
        VqViewControllerBase *content = window ? window->mainView()->viewController() : nullptr;
        if (auto *split = qobject_cast<QKMainSplitViewController *>(content))
            return split->sidebarViewController();
        return qobject_cast<QKMainViewController *>(content);
    }
    // Non-null only when the split content is in the window; the accessors below use it to choose
    // their branch.
    QKMainSplitViewController *split() const
    {
        return window
            ? qobject_cast<QKMainSplitViewController *>(window->mainView()->viewController())
            : nullptr;
    }
    // Null until the content is there. In the classic layout the host is also the controller that
    // owns the destination, hence the cast back from host().
    DestinationViewManager *manager() const
    {
        if (QKMainSplitViewController *s = split())
            return s->contentViewController() ? s->contentViewController()->manager() : nullptr;
        auto *classic = qobject_cast<QKMainViewController *>(host());
        return classic ? classic->manager() : nullptr;
    }
    // Unlike manager(), this does not check for missing content, so call it only after
    // openLibrary() has returned true. The same holds for outline().
    VqView *destinationView() const
    {
        if (QKMainSplitViewController *s = split())
            return s->contentViewController()->destinationView();
        return static_cast<QKMainViewController *>(host())->destinationView();
    }
    VqViewControllerBase *destination() const
    {
        return manager() ? manager()->destinationViewController() : nullptr;
    }
    QKTreeController *tree() const { return host() ? host()->treeController() : nullptr; }
    QKOutlineView &outline() const { return host()->sourceList()->outlineView(); }

    QString selectedUid() const
    {
        return tree() && tree()->selectedNode() ? tree()->selectedNode()->uid() : QString();
    }
    // Returns true once the tree reports the uid as selected, at once if it already was, and false
    // when the wait runs out, as for a uid without a row.
    bool select(const QString &uid)
    {
        tree()->selectNodeByUID(uid);
        return waitFor([&] { return selectedUid() == uid; });
    }
    // Waits until the tree shows a node with the uid (after a rebuild).
    bool waitForNode(const QString &uid, bool present = true)
    {
        // With present set to false, this waits for the row to disappear instead.
        return waitFor([&] { return tree()->indexForUID(uid).isValid() == present; });
    }

    // The uid is set before the caller's values but returned from the local variable, so the
    // values must not contain a "uid" of their own.
    QString insert(const QString &entity, const QVariantMap &values)
    {
        const QString uid = vqUUID();
        moc->performAndWait([&] {
            const auto object = moc->insertNewObject(entity);
            object->setValue(u"uid", uid);
            for (auto it = values.begin(); it != values.end(); ++it)
                object->setValue(it.key(), it.value());
        });
        vqSaveAndHandleError(*moc);
        return uid;
    }
    // Starts from an active, unconfirmed document. insert() on the map replaces an existing key,
    // so document({{"archived", true}}) gives an archived one with the other defaults unchanged.
    QString document(const QVariantMap &values = {})
    {
        QVariantMap all {{QStringLiteral("date"), QDateTime(QDate(2026, 5, 4), QTime(12, 0))},
                         {QStringLiteral("deleted_"), false},
                         {QStringLiteral("archived"), false},
                         {QStringLiteral("confirmed"), false}};
        for (auto it = values.begin(); it != values.end(); ++it)
            all.insert(it.key(), it.value());
        return insert(QStringLiteral("DocumentSchema"), all);
    }
    // The same merge as in document(): the caller's values win over the defaults, including the
    // title.
    QString record(const char *entity, const QString &title, const QVariantMap &values = {})
    {
        QVariantMap all {{QStringLiteral("title"), title},
                         {QStringLiteral("deleted_"), false},
                         {QStringLiteral("archived"), false}};
        for (auto it = values.begin(); it != values.end(); ++it)
            all.insert(it.key(), it.value());
        return insert(QString::fromLatin1(entity), all);
    }
    // Also finds records marked as deleted, so a test can check them after a deletion. An unknown
    // uid gives an invalid QVariant.
    QVariant valueOf(const QString &uid, const char *key) const
    {
        const auto record = vqGetRecordIncludingDeleted<BaseSchema>(moc.get(), uid);
        return record ? record->value(QString::fromLatin1(key)) : QVariant();
    }
    // The record must exist, though it may be marked as deleted; the lookup result is used without
    // a check.
    void setValue(const QString &uid, const char *key, const QVariant &value)
    {
        moc->performAndWait([&] {
            vqGetRecordIncludingDeleted<BaseSchema>(moc.get(), uid)
                ->setValue(QString::fromLatin1(key), value);
        });
        vqSaveAndHandleError(*moc);
    }
    void setSetting(const char *key, const QVariant &value)
    {
        const auto settings = library->settingsShare();
        moc->performAndWait([&] { settings->setValue(QString::fromLatin1(key), value); });
        vqSaveAndHandleError(*moc);
    }

    const Layout layout;
    std::shared_ptr<QKFolvaraLibrary> library;
    std::shared_ptr<platform::ManagedObjectContext> moc;
    // Not owned here. It is null until openLibrary() has found the window, and host() and split()
    // check for that.
    QKFolvaraWindowController *window = nullptr;
};

} // namespace contenttest
