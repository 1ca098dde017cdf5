#pragma once

#include "Libs/UI/Views/vq-view-controller.h"
#include "Libs/UI/Views/vq-view.h"
#include "Tree/Views/destination-view-manager.h"
#include "TreeObjects/qk-tree-object.h"

#include <QPointer>
#include <memory>

class QKTreeController;

// The split layout's content: the destination area, which follows the sidebar's selection
// through its destination manager (made when it becomes visible, gone when it hides). Main
// thread.
class QKContentViewController : public VqViewController
{
    Q_OBJECT
public:
    explicit QKContentViewController(std::shared_ptr<QKFolvaraLibrary> library = nullptr,
                                     QObject *parent = nullptr);
    ~QKContentViewController() override;

    VqView *destinationView() const { return m_destinationView; }
    DestinationViewManager *manager() const { return m_manager.get(); }

    void doShowViewControllerFor(const QKTreeObjectPtr &node);
    void doUpdatePlaceholder();

protected:
    QWidget *loadView() override;
    void setupViewVisible() override;
    void cleanupViewVisible() override;
    void prepareForDestruction() override;

private:
    // The sidebar's tree, when the parent is the split controller.
    QKTreeController *sidebarTree() const;
    void addObservers();
    void removeObservers();

    QPointer<VqView> m_destinationView;
    std::unique_ptr<DestinationViewManager> m_manager;
};
