/*
 * Supplies one centred, translated label as the whole view, built in loadView().
 */
#include "Lists/Views/qk-list-placeholder-view-controller.h"

#include "Libs/Extensions/localization.h"

#include <QLabel>

QKListPlaceholderViewController::QKListPlaceholderViewController(
    std::shared_ptr<QKFolvaraLibrary> library, QObject *parent)
    : VqViewController(std::move(library), parent)
{
    didFinishInit();
}

QWidget *QKListPlaceholderViewController::loadView()
{
    auto *label = new QLabel(vqLocalized(QStringLiteral("list.placeholder")));
    label->setAlignment(Qt::AlignCenter);
    // Disabling draws the text in the palette's disabled colour, which sets it apart from real
    // list content.
    label->setEnabled(false);
    label->installEventFilter(this); // the view-state machine follows the view's show and hide
    return label;
}
