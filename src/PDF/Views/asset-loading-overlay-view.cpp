/*
 * Builds a column of widgets for one loading state and replaces it whenever setContent() is
 * called. The constructor takes the same path, so a first build differs from a rebuild only in
 * having no old layout to clear. A click on the retry button runs the stored action, which may
 * itself call setContent(), so old widgets are hidden at once but deleted later. paintEvent()
 * fills the translucent background behind them.
 */
#include "PDF/Views/asset-loading-overlay-view.h"

#include "Library/Views/overlay-style.h"
#include "Library/Views/vq-spinner.h"
#include "Libs/Extensions/localization.h"

#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

AssetLoadingOverlayView::AssetLoadingOverlayView(VqAssetLoadingState state,
                                                 std::function<void()> onRetry, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    setAutoFillBackground(false);
    setContent(state, std::move(onRetry));
}

void AssetLoadingOverlayView::setContent(VqAssetLoadingState state, std::function<void()> onRetry)
{
    m_state = state;
    m_onRetry = std::move(onRetry);
    // Cleared first, so that retryButton() gives null unless this build makes a button, which
    // takes both the failed state and a retry action.
    m_retry = nullptr;
    if (QLayout *old = layout()) {
        // Later: the old retry button may be the one whose click runs this.
        while (QLayoutItem *item = old->takeAt(0)) {
            if (QWidget *widget = item->widget()) {
                // deleteLater() waits for the event loop; without hiding, the old widgets would
                // stay visible among the new ones until then.
                widget->hide();
                widget->deleteLater();
            }
            // takeAt() hands the item over to the caller, and deleting the item leaves its widget
            // alive.
            delete item;
        }
        // A widget accepts no second layout while it has one, so the old one goes before the new
        // column is made.
        delete old;
    }
    QVBoxLayout *column = vqOverlayColumn(this, 16, 0);
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    const auto headline = [&](const QString &key) {
        QLabel *label = vqOverlayParagraph(vqLocalized(key), OverlayText::subtitle, 480, this);
        // A role, not a copied colour, so that the text follows a change of the palette.
        label->setPalette(QPalette());
        label->setForegroundRole(QPalette::PlaceholderText);
        return label;
    };
    if (state == VqAssetLoadingState::failed) {
        QLabel *symbol = vqOverlaySymbol(OverlaySymbol::cloudFailed, 56, secondary, this);
        symbol->setContentsMargins(8, 8, 8, 8);
        column->addWidget(symbol, 0, Qt::AlignHCenter);
        column->addWidget(headline(QStringLiteral("asset.failed")), 0, Qt::AlignHCenter);
        if (m_onRetry) {
            m_retry = new QPushButton(vqLocalized(QStringLiteral("asset.retry")), this);
            connect(m_retry, &QPushButton::clicked, this, [this] {
                // The action may replace this content; it runs on a copy.
                if (const std::function<void()> retry = m_onRetry)
                    retry();
            });
            column->addSpacing(8);
            column->addWidget(m_retry, 0, Qt::AlignHCenter);
        }
    } else {
        // Any state other than failed ends up here.
        auto *spinner = new VqSpinner(48, this);
        spinner->setContentsMargins(16, 16, 16, 16);
        column->addWidget(spinner, 0, Qt::AlignHCenter);
        column->addWidget(headline(QStringLiteral("asset.loading")), 0, Qt::AlignHCenter);
    }
}

void AssetLoadingOverlayView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor background = palette().color(QPalette::Window);
    background.setAlphaF(0.9f);
    painter.fillRect(rect(), background);
}
