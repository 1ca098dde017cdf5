#pragma once

#include "Libs/UI/Views/vq-view-controller.h"
#include "TreeObjects/qk-tree-object.h"

// The document list of the window's destination area: the documents of the node it shows.
// Main thread.
class QKDocumentListViewController : public VqViewController
{
    Q_OBJECT
public:
    explicit QKDocumentListViewController(std::shared_ptr<QKFolvaraLibrary> library = nullptr,
                                          QObject *parent = nullptr);
    ~QKDocumentListViewController() override;

    QKTreeObjectPtr node() const { return m_node; }
    // The node whose documents the list shows.
    virtual void setNode(const QKTreeObjectPtr &node);
    // The list's last work before it goes; runs once, afterwards the controller is invalidated.
    virtual void performDeinit();

protected:
    QWidget *loadView() override;

private:
    QKTreeObjectPtr m_node;
    bool m_deinitDone = false;
};
