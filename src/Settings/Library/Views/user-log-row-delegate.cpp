/*
 * Paints the rows of the log and opens a row's link when its help symbol is clicked. Height,
 * painting and hit testing are worked out separately but from the same constants and helpers, so a
 * change to one must be carried to the others, or text is cut and clicks miss the symbol. The
 * height includes the gap below a row, which painting and hit testing take off again before
 * placing anything. Everything shown is read from the model's roles; the delegate keeps only the
 * view, for its font and its viewport width.
 */
#include "Settings/Library/Views/user-log-row-delegate.h"

#include "Libs/LoggingCommon/user-log-store.h"
#include "Settings/Library/user-log-list-model.h"

#include <QAbstractItemView>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int rowSpacing = 4;
constexpr int paddingV = 4;
constexpr int paddingH = 8;
constexpr int itemSpacing = 8;
constexpr int symbolSide = 16;
constexpr int timestampWidth = 130;
constexpr double cornerRadius = 4;

const QColor warnColour(255, 149, 0);
const QColor errorColour(255, 59, 48);

// Info leaves the switch and gets the palette's placeholder colour, the one the time stamp is
// drawn in, so it follows the theme while the other two levels stay fixed.
QColor levelColour(UserLogLevel level, const QPalette &palette)
{
    switch (level) {
    case UserLogLevel::warn:
        return warnColour;
    case UserLogLevel::error:
        return errorColour;
    case UserLogLevel::info:
        break;
    }
    return palette.color(QPalette::PlaceholderText);
}

// The level symbols, drawn so that they need no icon theme: an "i" in a circle, an
// exclamation mark in a triangle, a cross in a circle.
void drawLevelSymbol(QPainter &painter, const QRectF &box, UserLogLevel level, const QColor &colour)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    // The inset leaves room for the pen: a 16-point box gives a 13-point circle, and the 1.3-wide
    // stroke reaches just 0.65 beyond it.
    const QRectF r = box.adjusted(1.5, 1.5, -1.5, -1.5);
    const QPointF c = r.center();
    switch (level) {
    case UserLogLevel::info:
        painter.drawEllipse(r);
        // In a box at 0,0 the stem runs from 7.5 down to 11.5 and the dot sits at 5; the round cap
        // is what makes a single point show as a round dot.
        painter.drawLine(QPointF(c.x(), c.y() - 0.5), QPointF(c.x(), r.bottom() - 3));
        painter.drawPoint(QPointF(c.x(), r.top() + 3.5));
        break;
    case UserLogLevel::warn: {
        // The base is raised by one point. In a 16-point box it lies at 13.5, the stroke runs from
        // 6 to 9.5 and the dot sits at 11.5.
        const QPolygonF triangle {QPointF(c.x(), r.top()), QPointF(r.right(), r.bottom() - 1),
                                  QPointF(r.left(), r.bottom() - 1)};
        painter.drawPolygon(triangle);
        painter.drawLine(QPointF(c.x(), r.top() + 4.5), QPointF(c.x(), r.bottom() - 5));
        painter.drawPoint(QPointF(c.x(), r.bottom() - 3));
        break;
    }
    case UserLogLevel::error: {
        painter.drawEllipse(r);
        // Half the cross's extent: 13 * 0.2 = 2.6 each way from the centre, well inside the
        // circle.
        const double d = r.width() * 0.2;
        painter.drawLine(QPointF(c.x() - d, c.y() - d), QPointF(c.x() + d, c.y() + d));
        painter.drawLine(QPointF(c.x() + d, c.y() - d), QPointF(c.x() - d, c.y() + d));
        break;
    }
    }
    painter.restore();
}

void drawHelpSymbol(QPainter &painter, const QRectF &box, const QColor &colour)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1.3));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(box.adjusted(1.5, 1.5, -1.5, -1.5));
    QFont font = painter.font();
    // Pixel sizes are whole numbers: a 16-point box gives 10.4, cut to 10.
    font.setPixelSize(int(box.height() * 0.65));
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(box, Qt::AlignCenter, QStringLiteral("?"));
    painter.restore();
}

} // namespace

UserLogRowDelegate::UserLogRowDelegate(QAbstractItemView *view)
    : QStyledItemDelegate(view), m_view(view)
{ }

// Taken from the view and not from the style option, so that measuring and painting use the same
// font.
QFont UserLogRowDelegate::messageFont() const
{
    return m_view->font();
}

QFont UserLogRowDelegate::timestampFont() const
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // One point smaller than the messages but at least 7. A view font set in pixels reports a
    // point size of -1 and so ends at 7 too.
    font.setPointSizeF(std::max(7.0, m_view->font().pointSizeF() - 1));
    return font;
}

// The fixed parts take 178, or 202 with a link: a row 500 wide leaves 322 or 298 for the message.
// The floor of 40 keeps the width positive in a very narrow view.
int UserLogRowDelegate::messageWidth(int rowWidth, bool hasLink) const
{
    int used = 2 * paddingH + symbolSide + itemSpacing + timestampWidth + itemSpacing;
    if (hasLink)
        used += itemSpacing + symbolSide;
    return std::max(40, rowWidth - used);
}

// Expects the row without the gap below it. QRect::right() is the last pixel inside, hence the +
// 1: in a row from 0 to 499 the symbol covers 476 to 491 and leaves the 8 of padding.
QRect UserLogRowDelegate::linkRect(const QRect &rowRect)
{
    return QRect(rowRect.right() - paddingH - symbolSide + 1, rowRect.top() + paddingV, symbolSide,
                 symbolSide);
}

QSize UserLogRowDelegate::sizeHint(const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    Q_UNUSED(option);
    // The height depends on where the text wraps, so it holds only for this width; paint() wraps
    // by the width of the rectangle it is given.
    const int width = m_view->viewport()->width();
    const bool hasLink = index.data(UserLogListModel::linkRole).isValid();
    const QFontMetrics message(messageFont());
    // The large height is only room to wrap in; the result is the height the text really needs.
    const QRect text = message.boundingRect(QRect(0, 0, messageWidth(width, hasLink), 100000),
                                            Qt::TextWordWrap | Qt::AlignLeft,
                                            index.data(Qt::DisplayRole).toString());
    // A long date wraps inside its column rather than being cut.
    const QRect stamp = QFontMetrics(timestampFont())
                            .boundingRect(QRect(0, 0, timestampWidth, 100000), Qt::TextWordWrap,
                                          index.data(UserLogListModel::timestampRole).toString());
    // The tallest of the three columns decides. With one-line texts 15 high the symbol wins: 16 +
    // 8 + 4 = 28.
    const int content = std::max({symbolSide, stamp.height(), text.height()});
    return QSize(width, content + 2 * paddingV + rowSpacing);
}

void UserLogRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    const auto level = static_cast<UserLogLevel>(index.data(UserLogListModel::levelRole).toInt());
    const QPalette &palette = option.palette;
    // Takes off the gap that sizeHint() added, so that neighbouring backgrounds don't touch.
    const QRect row = option.rect.adjusted(0, 0, 0, -rowSpacing);
    const bool hasLink = index.data(UserLogListModel::linkRole).isValid();

    painter->save();
    if (level != UserLogLevel::info) {
        // A copy, because the shared colour must stay opaque for the symbol.
        QColor background = level == UserLogLevel::warn ? warnColour : errorColour;
        background.setAlphaF(0.1f);
        QPainterPath path;
        path.addRoundedRect(QRectF(row), cornerRadius, cornerRadius);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillPath(path, background);
    }

    // From a left edge of 0 the symbol starts at 8, the time stamp at 32 and the message at 170.
    // These steps must add up to what messageWidth() subtracts.
    int x = row.left() + paddingH;
    const int top = row.top() + paddingV;
    drawLevelSymbol(*painter, QRectF(x, top, symbolSide, symbolSide), level,
                    levelColour(level, palette));
    x += symbolSide + itemSpacing;

    painter->setFont(timestampFont());
    painter->setPen(palette.color(QPalette::PlaceholderText));
    const QRect stampRect(x, top, timestampWidth, row.height() - 2 * paddingV);
    painter->drawText(stampRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                      index.data(UserLogListModel::timestampRole).toString());
    x += timestampWidth + itemSpacing;

    painter->setFont(messageFont());
    painter->setPen(palette.color(QPalette::Text));
    painter->drawText(
        QRect(x, top, messageWidth(option.rect.width(), hasLink), row.height() - 2 * paddingV),
        Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, index.data(Qt::DisplayRole).toString());

    if (hasLink)
        drawHelpSymbol(*painter, linkRect(row), palette.color(QPalette::Link));
    painter->restore();
}

// Acts on the release of the left button over the symbol; returning true marks the event as
// handled. Anything else goes on to the base class.
bool UserLogRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                     const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // A row without a link yields an empty URL, which is not valid, so a click in that corner
        // does nothing special.
        const QUrl link = index.data(UserLogListModel::linkRole).toUrl();
        const QRect row = option.rect.adjusted(0, 0, 0, -rowSpacing);
        if (mouse->button() == Qt::LeftButton && link.isValid()
            && linkRect(row).contains(mouse->position().toPoint())) {
            QDesktopServices::openUrl(link);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
