/*
 * Paints one document row of the list by hand and edits its title in place. Painting and
 * paintedTexts() both take the record from the index, let a temporary cell view work out the row's
 * marks for the current width, and pass those marks to rowTexts(), which alone decides the texts,
 * fonts and rectangles, so the two agree on the layout. Editing goes from createEditor() through
 * setEditorData() to setModelData(), which writes to the document itself and not through the
 * model. An index without a document gets only its background and no editor.
 */
#include "Lists/Views/qk-document-row-delegate.h"

#include "Database/CoreData/context-helpers.h"
#include "Database/CoreData/safe-array-controller.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Library/qk-folvara-library.h"
#include "Libs/UI/Views/qk-table-view.h"
#include "Libs/UI/folvara-colors.h"
#include "Lists/Views/qk-document-list-view-controller.h"
#include "Lists/Views/qk-document-table-cell-view.h"
#include "Platform/Store/managed-object-context.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <optional>

namespace {

// The marks lie between 8 and 20 pixels from the row's left edge, inside the 28 pixels that
// rowTexts() keeps free before the title.
constexpr int marksLeft = 8;
constexpr int markSize = 12;
// Upper limit for the amount's room in rowTexts(), and the fixed width that updateEditorGeometry()
// leaves free for it.
constexpr int amountWidth = 110;

// Null when the index carries no record or one of another type, so each caller tests the result
// before using it.
std::shared_ptr<DocumentSchema> documentAt(const QModelIndex &index)
{
    return std::dynamic_pointer_cast<DocumentSchema>(
        index.data(VqSafeArrayController::RecordRole).value<platform::ManagedObjectPtr>());
}

// The marks' y count from the row's bottom edge; the painter's from its top.
int topOf(const QRect &row, int y)
{
    // QRect::bottom() is the last pixel row inside the rectangle, hence the + 1. For a row with
    // top 0 and height 50, y = 10 gives 49 + 1 - 10 - 12 = 28: the mark covers 28 to 39 and leaves
    // 10 pixels below it.
    return row.bottom() + 1 - y - markSize;
}

QColor markColor(const QString &image)
{
    if (image == u"ListUnpaidRed")
        return QColor(0xd7, 0x30, 0x27);
    if (image == u"ListUnpaidOrange")
        return QColor(0xf0, 0x8c, 0x00);
    if (image == u"ListDuplicate")
        return QColor(0x9b, 0x59, 0xb6);
    if (image == u"ListUnconfirmed")
        return QColor(0x2f, 0x80, 0xed);
    // Grey serves every other image name, so an unknown mark is still drawn.
    return QColor(0x8e, 0x8e, 0x93);
}

// On a selected row the round marks take the selection's text colour: the blue of the
// unconfirmed dot would vanish in the selection's blue.
void paintMark(QPainter &painter, const QRect &row, const QKDocumentRowMarks::Mark &mark, bool star,
               const std::optional<QColor> &onSelection = std::nullopt)
{
    if (!mark.visible)
        return;
    const QRectF box(row.left() + marksLeft, topOf(row, mark.y), markSize, markSize);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (star) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xf5, 0xb7, 0x00));
        QPainterPath path;
        const QPointF c = box.center();
        // Ten points 36 degrees apart, starting straight up, alternate between the outer radius 6
        // and the inner 2.64 and give a five-pointed star. The sine is subtracted because the
        // painter's y grows downwards.
        for (int n = 0; n < 10; ++n) {
            const double radius = n % 2 ? markSize * 0.22 : markSize * 0.5;
            const double angle = M_PI / 2 + n * M_PI / 5;
            const QPointF p(c.x() + radius * std::cos(angle), c.y() - radius * std::sin(angle));
            n ? path.lineTo(p) : path.moveTo(p);
        }
        path.closeSubpath();
        // The star keeps its yellow on a selected row too; onSelection is not consulted in this
        // branch.
        painter.drawPath(path);
    } else if (mark.image == u"ListUnconfirmed" || mark.image == u"ListDuplicate") {
        painter.setPen(Qt::NoPen);
        painter.setBrush(onSelection.value_or(markColor(mark.image)));
        // These two marks are filled dots of 8 pixels; the remaining ones are rings, so the kinds
        // differ in shape even where a selection gives them one colour.
        painter.drawEllipse(box.adjusted(2, 2, -2, -2));
    } else {
        painter.setPen(QPen(onSelection.value_or(markColor(mark.image)), 1.6));
        painter.setBrush(Qt::NoBrush);
        // The pen straddles the outline: a 9 pixel circle with a 1.6 pen is 10.6 pixels across and
        // stays inside the 12 pixel box.
        painter.drawEllipse(box.adjusted(1.5, 1.5, -1.5, -1.5));
    }
    painter.restore();
}

} // namespace

QKDocumentRowDelegate::QKDocumentRowDelegate(QKDocumentListViewController *list, QObject *parent)
    : QStyledItemDelegate(parent), m_list(list)
{ }

QSize QKDocumentRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The height is the same for all rows and does not depend on the document.
    return QSize(option.rect.width(), rowHeight);
}

// The texts of a row and where they go: the due days under the marks, the title and the amount
// at the right edge on the first line, the contact in its frame and the date in the room the
// frame leaves on the second.
struct QKDocumentRowDelegate::RowTexts
{
    // Empty when the marks hide the due days; the other texts are present even if blank.
    std::optional<PaintedText> dueDays;
    PaintedText amount;
    PaintedText title;
    PaintedText contact;
    PaintedText date;
};

QKDocumentRowDelegate::RowTexts QKDocumentRowDelegate::rowTexts(const QStyleOptionViewItem &option,
                                                                const DocumentSchema &document,
                                                                const QKDocumentRowMarks &marks)
{
    RowTexts texts;
    const QRect row = option.rect;
    QFont small = option.font;
    small.setPointSizeF(option.font.pointSizeF() * 0.85);
    if (marks.dueDaysVisible)
        texts.dueDays = PaintedText {marks.dueDays,
                                     QRect(row.left(), topOf(row, 10), 28, markSize + 2), small};
    const int left = row.left() + 28;
    // The amount takes the room its text needs (at most amountWidth) and leaves the rest to the
    // title, so that a short title stays whole in a narrow list.
    texts.amount.text = document.grossWithCurrencyString().value_or(QString());
    texts.amount.font = vqTabularDigitsFont(option.font);
    // The 2 extra pixels keep a fitting amount from being elided. In a row 300 wide starting at 0,
    // a text 58 wide gets 60 pixels from x = 299 - 8 - 60 = 231, and the title gets 231 - 8 - 28 =
    // 195.
    const int amountShown = std::min(
        amountWidth, QFontMetrics(texts.amount.font).horizontalAdvance(texts.amount.text) + 2);
    const QRect amountRect(row.right() - 8 - amountShown, row.top() + 5, amountShown, 18);
    texts.amount.room = amountRect;
    QFont bold = option.font;
    bold.setBold(true);
    texts.title = {document.title().value_or(QString()),
                   QRect(left, row.top() + 5, amountRect.left() - 8 - left, 18), bold};
    const QRect frame = marks.contactFrame;
    // The contact frame also counts y from the row's bottom, so it is flipped as in topOf(), with
    // its own height in place of the mark's.
    const int lineTop = row.bottom() + 1 - frame.y() - frame.height();
    const QRect dateRect(row.right() - 8 - 80, lineTop, 80, frame.height());
    // The frame's width is cut to end before the date: with the date at x = 211 in a 300 wide row,
    // at most 211 - 6 - 28 = 177 remain. The lower bound of 0 stops a very narrow row from
    // producing a negative width.
    texts.contact
        = {document.vqContactTitle().value_or(QString()),
           QRect(row.left() + frame.x(), lineTop,
                 std::max(0, std::min(frame.width(), dateRect.left() - 6 - left)), frame.height()),
           small};
    texts.date = {document.dateString().value_or(QString()), dateRect, vqTabularDigitsFont(small)};
    return texts;
}

// Returns the full texts, before the eliding that paint() applies, with the due days first if they
// are shown.
QList<PaintedText> QKDocumentRowDelegate::paintedTexts(const QStyleOptionViewItem &option,
                                                       const QModelIndex &index) const
{
    const std::shared_ptr<DocumentSchema> document = documentAt(index);
    if (!document)
        return {};
    QKDocumentTableCellView cell;
    cell.setDelegate(m_list);
    cell.setWidth(option.rect.width());
    cell.setObjectValue(document);
    RowTexts texts = rowTexts(option, *document, cell.marks());
    QList<PaintedText> all {texts.amount, texts.title, texts.contact, texts.date};
    if (texts.dueDays)
        all.prepend(*texts.dueDays);
    return all;
}

void QKDocumentRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    QStyleOptionViewItem styled = option;
    initStyleOption(&styled, index);
    // initStyleOption() fills in the model's display text; it is dropped because the texts are
    // drawn below.
    styled.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &styled, painter, widget);

    // Read only after the panel is painted, so a row without a document still shows its background
    // and selection.
    const std::shared_ptr<DocumentSchema> document = documentAt(index);
    if (!document)
        return;
    // The cell is built anew for each row painted, so no marks carry over from another document or
    // width.
    QKDocumentTableCellView cell;
    cell.setDelegate(m_list);
    cell.setWidth(option.rect.width());
    cell.setObjectValue(document);
    const QKDocumentRowMarks &marks = cell.marks();
    const QRect row = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette &palette = option.palette;
    const QColor text = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const QColor secondary = selected ? text : palette.color(QPalette::PlaceholderText);
    const RowTexts texts = rowTexts(option, *document, marks);
    // Without an elide mode the text is drawn uncut, as for the due days and the date; the others
    // are shortened to their room.
    const auto draw = [painter](const PaintedText &part, const QColor &ink, int alignment,
                                std::optional<Qt::TextElideMode> elide) {
        painter->setFont(part.font);
        painter->setPen(ink);
        painter->drawText(
            part.room, alignment,
            elide ? QFontMetrics(part.font).elidedText(part.text, *elide, part.room.width())
                  : part.text);
    };

    painter->save();
    paintMark(*painter, row, marks.star, true);
    const std::optional<QColor> onSelection = selected ? std::optional(text) : std::nullopt;
    paintMark(*painter, row, marks.unconfirmed, false, onSelection);
    paintMark(*painter, row, marks.unpaid, false, onSelection);
    if (texts.dueDays)
        draw(*texts.dueDays, secondary, Qt::AlignCenter, std::nullopt);

    // The credit green is a bright mark colour; as text it takes a shade that reads on the
    // row's background.
    const QColor rowBackground
        = palette.color(styled.features & QStyleOptionViewItem::Alternate ? QPalette::AlternateBase
                                                                          : QPalette::Base);
    // Selection wins over the credit colour. An amount too wide for its room loses its left end,
    // so the last digits and whatever follows them stay readable.
    draw(texts.amount,
         document->credit() && !selected ? folvaraReadableOn(folvaraCreditColor(), rowBackground)
                                         : text,
         Qt::AlignRight | Qt::AlignVCenter, Qt::ElideLeft);
    draw(texts.title, text, Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideRight);
    draw(texts.contact, secondary, Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideRight);
    draw(texts.date, secondary, Qt::AlignRight | Qt::AlignVCenter, std::nullopt);
    painter->restore();
}

// A null result means the view opens no editor: without a document, for a locked one, or when the
// settings do not allow editing in the list.
QWidget *QKDocumentRowDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                             const QModelIndex &index) const
{
    const std::shared_ptr<DocumentSchema> document = documentAt(index);
    const std::shared_ptr<QKFolvaraLibrary> library = m_list ? m_list->library() : nullptr;
    const std::shared_ptr<SettingsSchema> settings = library ? library->settingsShare() : nullptr;
    if (!document || document->vqIsLocked() || !SettingsSchema::vqColEditable(settings.get()))
        return nullptr;
    auto *editor = new QLineEdit(parent);
    editor->setFrame(false);
    // Lets the list controller's eventFilter() see the field's events before the field handles
    // them.
    if (m_list)
        editor->installEventFilter(m_list);
    return editor;
}

void QKDocumentRowDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *field = qobject_cast<QLineEdit *>(editor)) {
        if (const std::shared_ptr<DocumentSchema> document = documentAt(index))
            field->setText(document->title().value_or(QString()));
    }
}

void QKDocumentRowDelegate::setModelData(QWidget *editor, QAbstractItemModel *,
                                         const QModelIndex &index) const
{
    // An unchanged title returns early, so closing the editor without typing neither modifies nor
    // saves the document. A missing title counts as equal to an empty field and therefore stays
    // missing.
    auto *field = qobject_cast<QLineEdit *>(editor);
    const std::shared_ptr<DocumentSchema> document = documentAt(index);
    if (!field || !document || document->title().value_or(QString()) == field->text())
        return;
    document->setTitle(field->text());
    // The save runs at once, and only for a document that belongs to a context.
    if (platform::ManagedObjectContext *moc = document->managedObjectContext())
        vqSaveAndHandleError(*moc);
}

void QKDocumentRowDelegate::updateEditorGeometry(QWidget *editor,
                                                 const QStyleOptionViewItem &option,
                                                 const QModelIndex &) const
{
    const QRect row = option.rect;
    // Reserves the full amountWidth whatever the amount's real width, so the field cannot cover
    // it: a 300 wide row gives 300 - 26 - 8 - 110 - 8 = 148 pixels, ending at 174, while the
    // widest amount starts at 181.
    editor->setGeometry(row.left() + 26, row.top() + 4, row.width() - 26 - 8 - amountWidth - 8, 20);
}
