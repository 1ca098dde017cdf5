/*
 * Paints the rows of a tree view, places the title editor and answers clicks inside a row. For
 * data rows, layout() gives the rectangles of icon, title, badge and button relative to the cell;
 * painting, text reporting, editor placement and hit testing each take them from there and shift
 * them by partsOrigin(), so what is drawn and what reacts to the mouse move together.
 * paintedTexts() prepares strings, fonts and rooms in a fixed order, title first and badge second,
 * and paint() draws from that list by position. The state kept here is a cache of icons shared by
 * the whole process.
 */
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

// sizeHint() reports this height for each row; with parts 18 high it leaves one point above and
// one below.
constexpr int rowHeight = 20;
constexpr int imageSize = 18;
// The 18 points of the icon plus a gap of 5.
constexpr int labelX = 23;

QKTreeObject *nodeOf(const QModelIndex &index)
{
    return QKTreeController::nodeForIndex(index);
}

// Tries the cache, then a bundled SVG, then the style's standard icon from the table; a name
// missing from the table ends as the plain file icon. The settings picture is answered before any
// of this and does not enter the cache.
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
    // The fallback is stored as well, so a name without a bundled picture costs the file check and
    // the trial rendering once, not at each repaint.
    found.insert(name, icon);
    return icon;
}

} // namespace

QKTreeTableCellView::QKTreeTableCellView(QObject *parent) : QStyledItemDelegate(parent) { }

// Badge and action button share the right end of the row: the button takes over while the mouse is
// inside an editable row, so the two visible flags are never both true. The rectangles are filled
// in either way; callers have to look at the flags before drawing.
QKTreeTableCellView::Layout QKTreeTableCellView::layout(const QKTreeObject &node, bool inside,
                                                        int width)
{
    Layout result;
    const std::optional<QString> badge = node.badge();
    result.editable = node.editableTitle;
    result.dimmed = node.dimmed;
    result.badgeText = badge.value_or(QString());
    // The condition as a whole selects the margin: 46 leaves room for a badge or the button, 16 is
    // the plain edge.
    result.rightMargin = badge || (inside && result.editable) ? 46 : 16;
    result.actionButtonVisible = result.editable && inside;
    result.badgeVisible = badge.has_value() && !(result.editable && inside);
    // In a cell 200 wide with a badge the title gets 200 - 23 - 46 = 131 points and ends at 154,
    // four short of the badge at 158. The max() keeps the width from going negative in a very
    // narrow view.
    result.label = QRect(labelX, 0, std::max(0, width - labelX - result.rightMargin), imageSize);
    result.image = QRect(0, 0, imageSize, imageSize);
    result.badge = QRect(width - 42, 2, 36, 16);
    result.actionButton = QRect(width - 34, 1, 18, 18);
    return result;
}

namespace {

constexpr int badgePadding = 5;

QFont groupFont(const QFont &font)
{
    QFont bold = font;
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 0.85);
    return bold;
}

QFont badgeFont(const QFont &font)
{
    QFont small = font;
    small.setPointSizeF(small.pointSizeF() * 0.85);
    return small;
}

// Centres the 18 point band of parts vertically: in a row 20 high it starts 1 below the top, in
// one 24 high 3 below.
QPoint partsOrigin(const QRect &cell)
{
    return QPoint(cell.left(), cell.top() + (cell.height() - imageSize) / 2);
}

// The badge's pill: as wide as its text asks (20 points at least), at the badge's right edge.
QRect badgePill(const QRect &badge, const QString &text, const QFont &font)
{
    // QRect::right() is the last point inside, hence the + 1 below. A badge at 158 to 193 whose
    // text is 40 wide gets a pill of 50 that starts at 144, so a long text grows leftwards and the
    // right edges stay in line.
    const int width = std::max(QFontMetrics(font).horizontalAdvance(text) + 2 * badgePadding, 20);
    return QRect(badge.right() - width + 1, badge.top(), width, badge.height());
}

} // namespace

// Must use the same hover state and cell width as paint(), which picks entries by position: the
// title is at 0, and entry 1 exists exactly when layout() reports a visible badge. A section
// header gives one entry, an index without a node none.
QList<PaintedText> QKTreeTableCellView::paintedTexts(const QStyleOptionViewItem &option,
                                                     const QModelIndex &index) const
{
    const QKTreeObject *node = nodeOf(index);
    if (!node)
        return {};
    const QRect cell = option.rect;
    if (node->sourceGroup)
        return {{node->title(), cell.adjusted(4, 0, -8, 0), groupFont(option.font)}};
    const bool inside = option.state & QStyle::State_MouseOver;
    const Layout parts = layout(*node, inside, cell.width());
    const QPoint origin = partsOrigin(cell);
    QList<PaintedText> texts {{node->title(), parts.label.translated(origin), option.font}};
    // The pill may grow past the badge's room, over the title: the room is what it is given.
    if (parts.badgeVisible)
        texts.append({parts.badgeText,
                      parts.badge.translated(origin).adjusted(badgePadding, 0, -badgePadding, 0),
                      badgeFont(option.font)});
    return texts;
}

// Draws in layers: the style's background first, then icon and title, then the badge or the
// button. Without a node the base class paints the row.
void QKTreeTableCellView::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    const QKTreeObject *node = nodeOf(index);
    if (!node) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The style draws background and selection from this copy. Text and icon are emptied after
    // initStyleOption(), which fills them from the model; left in, they would show beneath the
    // ones drawn here.
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    base.text.clear();
    base.icon = QIcon();
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &base, painter, base.widget);

    // The font, pen, brush and antialiasing set below must not leak into the next row, so both
    // ways out after this point call restore().
    painter->save();
    const QRect cell = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette &palette = option.palette;
    const QList<PaintedText> texts = paintedTexts(option, index);
    const auto drawElided = [painter](const PaintedText &text) {
        painter->setFont(text.font);
        painter->drawText(
            text.room, Qt::AlignVCenter | Qt::AlignLeft,
            QFontMetrics(text.font).elidedText(text.text, Qt::ElideRight, text.room.width()));
    };
    // Headers stop here: their list holds no second entry and they have neither icon nor button.
    if (node->sourceGroup) {
        painter->setPen(palette.color(QPalette::Disabled, QPalette::Text));
        drawElided(texts.at(0));
        painter->restore();
        return;
    }
    const bool inside = option.state & QStyle::State_MouseOver;
    const Layout parts = layout(*node, inside, cell.width());
    const QPoint origin = partsOrigin(cell);
    iconNamed(node->imageName)
        .paint(painter, parts.image.translated(origin), Qt::AlignCenter,
               node->dimmed ? QIcon::Disabled : QIcon::Normal);
    // Selection wins over dimming for the text, while the icon of a dimmed node keeps its disabled
    // look on a selected row too. The action button's dots reuse this colour.
    const QColor text = selected
        ? palette.color(QPalette::HighlightedText)
        : palette.color(node->dimmed ? QPalette::Disabled : QPalette::Active, QPalette::Text);
    painter->setPen(text);
    drawElided(texts.at(0));
    if (parts.badgeVisible) {
        const PaintedText &badge = texts.at(1);
        // The pill is measured with the badge's own smaller font; measuring with the row's font
        // would make it too wide.
        const QRect pill = badgePill(parts.badge.translated(origin), badge.text, badge.font);
        QPainterPath path;
        path.addRoundedRect(pill, 8, 8);
        painter->setRenderHint(QPainter::Antialiasing);
        // A tint of the text colour reads in light and dark themes alike.
        QColor fill = palette.color(QPalette::Text);
        fill.setAlpha(50);
        // On a selected row the colours swap: the pill takes the highlighted text colour and its
        // number the highlight colour, so it stands out from the selection behind it.
        painter->fillPath(path, selected ? palette.color(QPalette::HighlightedText) : fill);
        painter->setPen(selected ? palette.color(QPalette::Highlight)
                                 : palette.color(QPalette::Text));
        painter->setFont(badge.font);
        painter->drawText(pill, Qt::AlignCenter, badge.text);
    }
    if (parts.actionButtonVisible) {
        const QRect button = parts.actionButton.translated(origin);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(text);
        // Three dots with centres 4, 9 and 14 points from the button's left edge, which spreads
        // them over its 18 points.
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

// Returning null means that no editor opens, so a title is editable in place only where the node
// says so. The base class fills the line edit and writes it back through the model, since no
// setEditorData() or setModelData() is overridden here.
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
    // Passing true for the hover state keeps the wide right margin whether or not the mouse is
    // there, so the editor of an editable node does not cover the action button or change width as
    // the mouse moves.
    const Layout parts = layout(*node, true, option.rect.width());
    editor->setGeometry(parts.label.translated(partsOrigin(option.rect)));
}

// Handles the release of a mouse button over the action button; everything else goes on to the
// base class.
bool QKTreeTableCellView::editorEvent(QEvent *event, QAbstractItemModel *model,
                                      const QStyleOptionViewItem &option, const QModelIndex &index)
{
    QKTreeObject *node = nodeOf(index);
    if (node && event->type() == QEvent::MouseButtonRelease && !node->sourceGroup) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // A click implies that the mouse is inside, so the hover state is taken as true instead of
        // being read from the option.
        const Layout parts = layout(*node, true, option.rect.width());
        const QRect button = parts.actionButton.translated(partsOrigin(option.rect));
        // Besides an editable title the node has to be a drag destination; for other nodes the
        // click is treated like one on the rest of the row.
        if (parts.editable && button.contains(mouse->position().toPoint())
            && dynamic_cast<QKDragDestinationTreeObject *>(node)) {
            platform::NotificationCenter::defaultCenter().post(
                NotificationName::vqShowTreeItemPopover, node,
                {{QStringLiteral("sender"), button}});
            // True marks the event as handled, so the base class does not see this release.
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
