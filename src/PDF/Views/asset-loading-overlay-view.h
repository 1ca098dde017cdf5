#pragma once

#include "Database/Assets/asset-loading-state.h"

#include <QWidget>
#include <functional>

class QPushButton;

// What covers the PDF view while a document's file comes from the cloud drive: a spinner and
// "asset.loading" while it loads; a cloud with an exclamation mark, "asset.failed" and, when
// there is a retry action, an "asset.retry" button after the download failed. The window's
// background at 90 % opacity lies behind it. Main thread only.
class AssetLoadingOverlayView : public QWidget
{
    Q_OBJECT
public:
    AssetLoadingOverlayView(VqAssetLoadingState state, std::function<void()> onRetry,
                            QWidget *parent = nullptr);

    VqAssetLoadingState state() const { return m_state; }
    // Builds the content again for another state or retry action.
    void setContent(VqAssetLoadingState state, std::function<void()> onRetry);
    QPushButton *retryButton() const { return m_retry; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VqAssetLoadingState m_state;
    std::function<void()> m_onRetry;
    QPushButton *m_retry = nullptr;
};
