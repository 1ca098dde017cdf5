#pragma once

#include "Libs/Extensions/notification-observer.h"
#include "Libs/UI/Views/vq-view-controller.h"
#include "SidebarRight/Views/qk-info-footer-view-controller.h"
#include "SidebarRight/Views/vq-listed-view.h"
#include "Web/Vue/History/qk-history-web-view-controller.h"

#include <QPointer>
#include <memory>
#include <optional>

class DocumentSchema;

// The info panel beside the PDF: the shown document's fields as a scrolling column (rebuilt
// whole on every refresh, keeping the scroll position), the footer with the confirm or unlock
// button and the switch to the document's history, which then takes the column's place.
//
// The represented object is the document. The panel rebuilds on "vq_shouldUpdateView", on
// "vq_didImportItem" for the shown document only, and when the document's kind changes (which
// decides the money rows); "vq_didChangeRevisionSafetyMode" renews only the footer. Confirming
// sends "doConfirm:" or "doConfirmAndPaid:" through the command router. Main thread only.
class QKInfoViewController : public VqViewController
{
    Q_OBJECT
public:
    explicit QKInfoViewController(std::shared_ptr<QKFolvaraLibrary> library = nullptr,
                                  QObject *parent = nullptr);
    ~QKInfoViewController() override;

    static QString nibName() { return QStringLiteral("infoc"); }

    std::shared_ptr<DocumentSchema> document() const;
    VqListedView *listedView() const { return m_listedView; }
    QWidget *footerContainer() const { return m_footerContainer; }
    QKInfoFooterViewController *footerViewController() const { return m_footerViewController; }
    QKHistoryWebViewController *historyWebViewController() const
    {
        return m_historyWebViewController;
    }
    bool showingHistory() const { return m_showingHistory; }

    // New field controllers for the document, in display order.
    QList<VqViewControllerBase *>
    infoFieldControllers(const DocumentSchema &document,
                         const std::shared_ptr<QKFolvaraLibrary> &library) const;

    void setShowingHistory(bool showing);
    void updateFooter();
    void unlockDocument();
    void handleRevisionSafetyModeChanged();
    // Rebuilds when the notification's dictionary names the shown document under "docUID".
    void handleUpdateBusy(const QVariantMap &userInfo);
    void handleUpdateView();

protected:
    QWidget *loadView() override;
    void addRepresentedObjectObservers() override;
    void removeRepresentedObjectObservers() override;
    void prepareForDestruction() override;

private:
    void setupFooter();
    void setupHistoryView();
    void observeNotifications();
    void confirm(bool paid);
    void scheduleRebuild();
    void handInTextFields();

    QPointer<VqListedView> m_listedView;
    QPointer<QWidget> m_footerContainer;
    QPointer<QKInfoFooterViewController> m_footerViewController;
    QPointer<QKHistoryWebViewController> m_historyWebViewController;
    bool m_showingHistory = false;
    bool m_rebuildScheduled = false;
    std::optional<quint64> m_kindObserver;
    VqNotificationObserver m_n {QStringLiteral("infoc")};
};
