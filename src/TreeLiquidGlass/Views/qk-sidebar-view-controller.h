#pragma once

#include "Tree/Views/qk-source-list-host.h"

// The split layout's sidebar: the source list with its import progress and archived-records
// switch, and the source list's commands (one body with the classic window's). Main thread.
class QKSidebarViewController : public QKSourceListHost
{
    Q_OBJECT
public:
    explicit QKSidebarViewController(std::shared_ptr<QKFolvaraLibrary> library = nullptr,
                                     QObject *parent = nullptr);

    // Through the split controller's content, when both are there.
    void doShowViewControllerFor(const QKTreeObjectPtr &node) override;

protected:
    QWidget *loadView() override;
    QString logTag() const override { return QStringLiteral("#sidebar"); }
};
