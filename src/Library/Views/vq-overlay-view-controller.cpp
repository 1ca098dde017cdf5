/*
 * Builds the loading view and its reusable core, the spinner above the live status text. The text
 * follows the shared VqLoadingStatus through a signal connection, so nothing here has to push
 * updates to it.
 */
#include "Library/Views/vq-overlay-view-controller.h"

#include "Library/Views/overlay-style.h"
#include "Library/Views/vq-spinner.h"
#include "Libs/Extensions/localization.h"
#include "Libs/Extensions/vq-loading-status.h"

#include <QVBoxLayout>

QWidget *vqLoadingStatusView(QWidget *parent)
{
    auto *view = new QWidget(parent);
    auto *column = vqOverlayColumn(view, 16, 0);
    auto *spinner = new VqSpinner(48, view);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    VqLoadingStatus &status = VqLoadingStatus::shared();
    // The label starts with the current message because the signal brings only later changes.
    QLabel *text = vqOverlayLabel(status.message(), OverlayText::subtitle, true, view);
    text->setObjectName(QStringLiteral("loadingStatus"));
    // The label is the receiver, so the connection to the shared status ends when the label is
    // destroyed.
    QObject::connect(&status, &VqLoadingStatus::messageChanged, text, &QLabel::setText);
    column->addWidget(text);
    return view;
}

QWidget *VqOverlayViewController::loadView()
{
    auto *view = new QWidget;
    // A plain child widget paints no background of its own; without this, whatever lies behind
    // would show through.
    view->setAutoFillBackground(true);
    auto *column = vqOverlayColumn(view, 16, 40);
    column->addWidget(
        vqOverlayLabel(vqLocalized(QStringLiteral("overlay.loading.title")), OverlayText::title));
    column->addWidget(vqLoadingStatusView(view));
    QLabel *more
        = vqOverlayLabel(vqOverlayHelpLink(QStringLiteral("faqload"),
                                           vqLocalized(QStringLiteral("overlay.loading.moreInfo"))),
                         OverlayText::body);
    more->setTextFormat(Qt::RichText);
    // Qt opens the clicked link itself, so no linkActivated handler is needed.
    more->setOpenExternalLinks(true);
    column->addSpacing(8);
    column->addWidget(more);
    return view;
}
