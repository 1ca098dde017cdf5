#pragma once

#include "Libs/UI/Views/vq-view.h"
#include "Tree/Views/qk-source-list-host.h"

#include <QPointer>
#include <QSplitter>
#include <memory>

class DestinationViewManager;

// The classic content of a library window: the source list with its import progress on the
// left, the destination area on the right (what the destination shows is the manager's
// choice). Its commands are those of the source-list host. Main thread.
class QKMainViewController : public QKSourceListHost
{
    Q_OBJECT
public:
    explicit QKMainViewController(std::shared_ptr<QKFolvaraLibrary> library = nullptr,
                                  QObject *parent = nullptr);
    ~QKMainViewController() override;

    VqView *destinationView() const { return m_destinationView; }
    DestinationViewManager *manager() const { return m_manager.get(); }
    QSplitter *splitter() const { return m_splitter; }

    void doShowViewControllerFor(const QKTreeObjectPtr &node) override;
    void doUpdatePlaceholder();

protected:
    QWidget *loadView() override;
    void setupViewVisible() override;
    void addObservers() override;
    void removeObservers() override;
    QString logTag() const override { return QStringLiteral("#mainvc"); }

private:
    QPointer<VqView> m_destinationView;
    QPointer<QSplitter> m_splitter;
    std::unique_ptr<DestinationViewManager> m_manager;
};
