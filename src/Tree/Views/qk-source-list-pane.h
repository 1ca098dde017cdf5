#pragma once

#include <QWidget>
#include <memory>

class QKFolvaraLibrary;
class QKOutlineView;
class QKTreeController;
class QKTreeRefresh;

// The source list as one pane for either window layout: the refresh that builds and counts
// the tree, the tree controller and its outline view. start() when the pane becomes visible,
// stop() when it hides. Main thread.
class QKSourceListPane : public QWidget
{
    Q_OBJECT
public:
    explicit QKSourceListPane(std::weak_ptr<QKFolvaraLibrary> library, QWidget *parent = nullptr);
    ~QKSourceListPane() override;

    QKTreeRefresh &refresh() const { return *m_refresh; }
    QKTreeController &treeController() const { return *m_controller; }
    QKOutlineView &outlineView() const { return *m_outline; }

    void start();
    void stop();

private:
    QKTreeRefresh *m_refresh;
    QKTreeController *m_controller;
    QKOutlineView *m_outline;
};
