// Two libraries open side by side, each with its info panel and document list: what one
// library asks of its views (renewing them, selecting a document) never changes the other's.
#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/document-schema.h"
#include "Library/library-test-support.h"
#include "Libs/Extensions/notification-names.h"
#include "Libs/Extensions/uid.h"
#include "Lists/Views/qk-document-list-view-controller.h"
#include "Lists/qk-document-array-controller.h"
#include "Platform/Foundation/notification-center.h"
#include "SidebarRight/Views/qk-info-view-controller.h"
#include "SidebarRight/Views/vq-listed-view.h"
#include "Tree/qk-tree-factory.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// One library's window: its list of every document and its info panel on one document.
struct LibraryWindow
{
    explicit LibraryWindow(std::shared_ptr<QKFolvaraLibrary> owner)
        : library(std::move(owner)), list(new QKDocumentListViewController(library)),
          panel(new QKInfoViewController(library))
    {
        auto *layout = new QHBoxLayout(&window);
        layout->addWidget(list->view());
        layout->addWidget(panel->view());
        window.resize(1100, 600);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        list->setNode(QKTreeFactory::makeAllNode());
    }
    ~LibraryWindow()
    {
        list->performDeinit();
        list->release();
        panel->release();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::shared_ptr<DocumentSchema> add(const QString &uid, const QString &title)
    {
        const auto record = library->mainContext()->insertNewObject(u"DocumentSchema");
        record->setValue(u"uid", uid);
        record->setValue(u"title", title);
        vqSaveAndHandleError(*library->mainContext());
        list->arrayController()->vqForceLoad();
        return vqGetRecord<DocumentSchema>(library->mainContext().get(), uid);
    }
    void show(const std::shared_ptr<DocumentSchema> &document)
    {
        panel->setRepresentedObject(QVariant::fromValue(platform::ManagedObjectPtr(document)));
        QCoreApplication::processEvents();
    }
    QStringList selectedUids() const
    {
        QStringList uids;
        for (const auto &object : list->arrayController()->selectedObjects())
            uids.append(object->value(u"uid").toString());
        return uids;
    }

    std::shared_ptr<QKFolvaraLibrary> library;
    QWidget window;
    QKDocumentListViewController *list;
    QKInfoViewController *panel;
};

} // namespace

TEST(TwoLibraryWindows, ARequestForOneLibrarysViewsLeavesTheOtherAlone)
{
    libtest::Shell shell;
    const auto firstLibrary = shell.openReady(libtest::makeLibraryFolder());
    const auto secondLibrary = shell.openReady(libtest::makeLibraryFolder());
    ASSERT_TRUE(firstLibrary && secondLibrary);
    LibraryWindow first(firstLibrary), second(secondLibrary);
    // A copy of a library holds the same uids as the original.
    const QString shared = vqUUID();
    const auto inFirst = first.add(shared, QStringLiteral("Rent"));
    first.add(vqUUID(), QStringLiteral("Phone"));
    const auto inSecond = second.add(shared, QStringLiteral("Rent"));
    const QString own = vqUUID();
    const auto other = second.add(own, QStringLiteral("Hotel"));
    first.show(inFirst);
    second.show(other);
    second.list->arrayController()->setSelectedObjects({other});

    // The user is typing in the second window's panel when the first library's views are
    // renewed (a document moved to the trash there).
    const QList<VqViewControllerBase *> fields = second.panel->listedView()->viewControllers();
    ASSERT_FALSE(fields.isEmpty());
    const QList<VqViewControllerBase *> firstFields = first.panel->listedView()->viewControllers();
    inFirst->setVqIsArchived(true);
    vqSaveAndHandleError(*firstLibrary->mainContext());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return first.panel->listedView()->viewControllers() != firstFields; }, 5000))
        << "the first library's own panel is renewed";
    QCoreApplication::processEvents();
    EXPECT_EQ(second.panel->listedView()->viewControllers(), fields);

    // A document made in the first library is selected there, and the second window keeps
    // its selection even where it holds a document of the same uid.
    inFirst->setVqIsArchived(false);
    vqSaveAndHandleError(*firstLibrary->mainContext());
    first.list->arrayController()->vqForceLoad();
    platform::NotificationCenter::defaultCenter().post(
        NotificationName::vqShouldSelectDocumentByUID, nullptr,
        NotificationName::scopedToLibrary(firstLibrary->mainContext().get(),
                                          {{NotificationName::objectKey, shared}}));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return first.selectedUids() == QStringList {shared}; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(second.selectedUids(), QStringList {own});
    EXPECT_TRUE(inSecond);
}
