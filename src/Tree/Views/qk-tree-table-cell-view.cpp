#include "Tree/Views/qk-tree-table-cell-view.h"

#include "Libs/Extensions/notification-names.h"
#include "Platform/Foundation/notification-center.h"
#include "Tree/Views/qk-tree-controller.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int rowHeight = 20;
constexpr int imageSize = 18;
constexpr int labelX = 23;

QKTreeObject *nodeOf(const QModelIndex &index)
{
    return QKTreeController::nodeForIndex(index);
}

QIcon iconNamed(const QString &name)
{
    if (name == u"folder.badge.gearshape")
        return QIcon::fromTheme(
            QStringLiteral("preferences-system"),
            QApplication::style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    static const QHash<QString, QStyle::StandardPixmap> fallbacks {
        {QStringLiteral("HomeTemplate"), QStyle::SP_DirHomeIcon},
        {QStringLiteral("TrashTemplate"), QStyle::SP_TrashIcon},
        {QStringLiteral("FolderTemplate"), QStyle::SP_DirIcon},
        {QStringLiteral("EmptyTemplate"), QStyle::SP_FileIcon},
        {QStringLiteral("RecentTemplate"), QStyle::SP_BrowserReload},
        {QStringLiteral("StarMarkTemplate"), QStyle::SP_DialogYesButton},
        {QStringLiteral("UnconfirmedTemplate"), QStyle::SP_MessageBoxQuestion},
        {QStringLiteral("UnpaidTemplate"), QStyle::SP_MessageBoxWarning},
        {QStringLiteral("ProviderTemplate"), QStyle::SP_DirLinkIcon},
        {QStringLiteral("CategoryTemplate"), QStyle::SP_DirClosedIcon},
        {QStringLiteral("TagTemplate"), QStyle::SP_FileLinkIcon},
    };
    // Rows are painted often; each picture is looked up once (main thread only).
    static QHash<QString, QIcon> found;
    if (const auto known = found.constFind(name); known != found.cend())
        return *known;
    // A bundled picture where there is one; asking the image reader for a missing one logs.
    // An SVG icon lists no sizes, so whether it draws is what tells.
    const QString path = QStringLiteral(":/images/") + name + QStringLiteral(".svg");
    QIcon icon;
    if (QFile::exists(path))
        icon = QIcon(path);
    if (icon.isNull() || icon.pixmap(imageSize, imageSize).isNull())
        icon = QApplication::style()->standardIcon(fallbacks.value(name, QStyle::SP_FileIcon));
    found.insert(name, icon);
    return icon;
}

} // namespace

QKTreeTableCellView::QKTreeTableCellView(QObject *parent) : QStyledItemDelegate(parent) { }

QKTreeTableCellView::Layout QKTreeTableCellView::layout(const QKTreeObject &node, bool inside,
                                                        int width)
{
    Layout result;
    const std::optional<QString> badge = node.badge();
    result.editable = node.editableTitle;
    result.dimmed = node.dimmed;
    result.badgeText = badge.value_or(QString());
    result.rightMargin = badge || (inside && result.editable) ? 46 : 16;
    result.actionButtonVisible = result.editable && inside;
    result.badgeVisible = badge.has_value() && !(result.editable && inside);
    result.label = QRect(labelX, 0, std::max(0, width - labelX - result.rightMargin), imageSize);
    result.image = QRect(0, 0, imageSize, imageSize);
    result.badge = QRect(width - 42, 2, 36, 16);
    result.actionButton = QRect(width - 34, 1, 18, 18);
    return result;
}

void QKTreeTableCellView::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    const QKTreeObject *node = nodeOf(index);
    if (!node) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    base.text.clear();
    base.icon = QIcon();
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &base, painter, base.widget);

    painter->save();
    const QRect cell = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette &palette = option.palette;
    if (node->sourceGroup) {
        QFont font = option.font;
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 0.85);
        painter->setFont(font);
        painter->setPen(palette.color(QPalette::Disabled, QPalette::Text));
        const QRect text = cell.adjusted(4, 0, -8, 0);
        painter->drawText(
            text, Qt::AlignVCenter | Qt::AlignLeft,
            QFontMetrics(font).elidedText(node->title(), Qt::ElideRight, text.width()));
        painter->restore();
        return;
    }
    const bool inside = option.state & QStyle::State_MouseOver;
    const Layout parts = layout(*node, inside, cell.width());
    const QPoint origin(cell.left(), cell.top() + (cell.height() - imageSize) / 2);
    iconNamed(node->imageName)
        .paint(painter, parts.image.translated(origin), Qt::AlignCenter,
               node->dimmed ? QIcon::Disabled : QIcon::Normal);
    const QColor text = selected
        ? palette.color(QPalette::HighlightedText)
        : palette.color(node->dimmed ? QPalette::Disabled : QPalette::Active, QPalette::Text);
    painter->setPen(text);
    painter->setFont(option.font);
    const QRect label = parts.label.translated(origin);
    painter->drawText(label, Qt::AlignVCenter | Qt::AlignLeft,
                      option.fontMetrics.elidedText(node->title(), Qt::ElideRight, label.width()));
    if (parts.badgeVisible) {
        const QRect badge = parts.badge.translated(origin);
        QFont small = option.font;
        small.setPointSizeF(small.pointSizeF() * 0.85);
        const int textWidth = QFontMetrics(small).horizontalAdvance(parts.badgeText) + 10;
        const QRect pill(badge.right() - std::max(textWidth, 20) + 1, badge.top(),
                         std::max(textWidth, 20), badge.height());
        QPainterPath path;
        path.addRoundedRect(pill, 8, 8);
        painter->setRenderHint(QPainter::Antialiasing);
        // A tint of the text colour reads in light and dark themes alike.
        QColor fill = palette.color(QPalette::Text);
        fill.setAlpha(50);
        painter->fillPath(path, selected ? palette.color(QPalette::HighlightedText) : fill);
        painter->setPen(selected ? palette.color(QPalette::Highlight)
                                 : palette.color(QPalette::Text));
        painter->setFont(small);
        painter->drawText(pill, Qt::AlignCenter, parts.badgeText);
    }
    if (parts.actionButtonVisible) {
        const QRect button = parts.actionButton.translated(origin);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(text);
        for (int dot = 0; dot < 3; ++dot)
            painter->drawEllipse(QPointF(button.left() + 4 + dot * 5, button.center().y() + 0.5),
                                 1.6, 1.6);
    }
    painter->restore();
}

QSize QKTreeTableCellView::sizeHint(const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), rowHeight);
}

QWidget *QKTreeTableCellView::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                           const QModelIndex &index) const
{
    const QKTreeObject *node = nodeOf(index);
    if (!node || !node->editableTitle)
        return nullptr;
    auto *editor = new QLineEdit(parent);
    editor->setFrame(false);
    editor->setObjectName(QStringLiteral("treeTitleEditor"));
    return editor;
}

void QKTreeTableCellView::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                               const QModelIndex &index) const
{
    const QKTreeObject *node = nodeOf(index);
    if (!node) {
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
        return;
    }
    const Layout parts = layout(*node, true, option.rect.width());
    editor->setGeometry(parts.label.translated(
        option.rect.left(), option.rect.top() + (option.rect.height() - imageSize) / 2));
}

bool QKTreeTableCellView::editorEvent(QEvent *event, QAbstractItemModel *model,
                                      const QStyleOptionViewItem &option, const QModelIndex &index)
{
    QKTreeObject *node = nodeOf(index);
    if (node && event->type() == QEvent::MouseButtonRelease && !node->sourceGroup) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const Layout parts = layout(*node, true, option.rect.width());
        const QRect button = parts.actionButton.translated(
            option.rect.left(), option.rect.top() + (option.rect.height() - imageSize) / 2);
        if (parts.editable && button.contains(mouse->position().toPoint())
            && dynamic_cast<QKDragDestinationTreeObject *>(node)) {
            platform::NotificationCenter::defaultCenter().post(
                NotificationName::vqShowTreeItemPopover, node,
                {{QStringLiteral("sender"), button}});
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
