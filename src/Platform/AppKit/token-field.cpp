/*
 * Edits mixed text and tokens in a text document. Each token is one object replacement character
 * whose char format carries the token value and its label; ChipRenderer measures and draws it from
 * that format. insertElements() turns elements into document content for setObjectValue() and for
 * pasted or dropped data, and elementsIn() reads them back for objectValue() and mimeDataFor().
 * Labels are stored copies of what the delegate gave, so refreshTokens() has to run when they
 * change. The mouse handlers keep a pressed chip in m_pressedToken until it becomes a drag or a
 * click.
 */
#include "Platform/AppKit/token-field.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextObjectInterface>

namespace platform {

namespace {

// The type under which ChipRenderer is registered and by which isChip() knows a chip; both must
// use the same number.
constexpr int chipObjectType = QTextFormat::UserObject + 17;
constexpr int tokenProperty = QTextFormat::UserProperty + 1;
constexpr int labelProperty = QTextFormat::UserProperty + 2;
constexpr int chipPadding = 6;
const QChar objectCharacter = QChar::ObjectReplacementCharacter;

// Lays out and draws the chips: the token's label on a rounded accent tint.
class ChipRenderer : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    using QObject::QObject;

    // Reserves the label's width plus padding on both sides: a label 40 wide in a font 16 high
    // takes 52 x 18.
    QSizeF intrinsicSize(QTextDocument *, int, const QTextFormat &format) override
    {
        const QFontMetrics metrics(format.toCharFormat().font());
        return QSizeF(metrics.horizontalAdvance(format.property(labelProperty).toString())
                          + 2 * chipPadding,
                      metrics.height() + 2);
    }

    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int,
                    const QTextFormat &format) override
    {
        const QPalette palette = QApplication::palette();
        QColor fill = palette.color(QPalette::Highlight);
        fill.setAlphaF(0.22f);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        const QRectF chip = rect.adjusted(1, 1, -1, -1);
        shape.addRoundedRect(chip, chip.height() / 2, chip.height() / 2);
        painter->fillPath(shape, fill);
        painter->setPen(palette.color(QPalette::Text));
        painter->setFont(format.toCharFormat().font());
        painter->drawText(rect, Qt::AlignCenter, format.property(labelProperty).toString());
        painter->restore();
    }
};

bool isChip(const QTextCharFormat &format)
{
    return format.objectType() == chipObjectType;
}

} // namespace

TokenField::TokenField(Delegate delegate, QWidget *parent)
    : QTextEdit(parent), m_delegate(std::move(delegate))
{
    document()->documentLayout()->registerHandler(chipObjectType, new ChipRenderer(this));
    setAcceptRichText(false);
    setTabChangesFocus(true);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    document()->setDocumentMargin(3);
    // A changed document height, for example from wrapping, makes the layout ask for a new
    // sizeHint().
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { updateGeometry(); });
    // Silent while setObjectValue() fills the document, which emits textChanged() too.
    connect(this, &QTextEdit::textChanged, this, [this] {
        if (!m_settingValue)
            Q_EMIT objectValueEdited();
    });
}

// The height follows the document but stays at least one text line plus 8 and the frame: with 2
// for the frame, a document 20 high and a font 16 high, max(22, 26) gives 26.
QSize TokenField::sizeHint() const
{
    const int frame = 2 * frameWidth();
    const int height = int(document()->size().height()) + frame;
    return QSize(240, std::max(height, fontMetrics().height() + 8 + frame));
}

QSize TokenField::minimumSizeHint() const
{
    return QSize(80, sizeHint().height());
}

// Strings become text, values of other types become chips. Callers working on the user's caret
// pass the cursor to setTextCursor() afterwards, so that typing goes on behind the last element in
// the plain format.
void TokenField::insertElements(QTextCursor &cursor, const QVariantList &elements)
{
    // Behind a chip the cursor's format is the chip's own, which would give plain characters the
    // token's properties.
    QTextCharFormat plain = cursor.charFormat();
    if (isChip(plain))
        plain = QTextCharFormat();
    for (const QVariant &element : elements) {
        if (element.typeId() == QMetaType::QString) {
            QString text = element.toString();
            // Object characters are removed from text, since positionOfToken() counts each one as
            // a token; newlines become spaces to keep a single line.
            text.replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(objectCharacter);
            cursor.insertText(text, plain);
            continue;
        }
        QTextCharFormat chip;
        chip.setObjectType(chipObjectType);
        chip.setProperty(tokenProperty, element);
        chip.setProperty(labelProperty,
                         m_delegate.displayString ? m_delegate.displayString(element) : QString());
        chip.setFont(font());
        chip.setVerticalAlignment(QTextCharFormat::AlignMiddle);
        cursor.insertText(QString(objectCharacter), chip);
    }
    // Without this, text typed next would take on the format of a chip just inserted.
    cursor.setCharFormat(plain);
}

void TokenField::setObjectValue(const QVariantList &elements)
{
    m_settingValue = true;
    clear();
    QTextCursor cursor(document());
    insertElements(cursor, elements);
    m_settingValue = false;
    updateGeometry();
}

// Reads the half-open range from `from` up to `to` back into elements. With "INV-" at 0 to 3, a
// token at 4 and "x" at 5, the range 2 to 5 gives "V-" and the token. Adjoining text is gathered
// into one string, also across fragments and blocks.
QVariantList TokenField::elementsIn(int from, int to) const
{
    QVariantList elements;
    QString literal;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QString text = fragment.text();
            const bool chip = isChip(fragment.charFormat());
            // Goes character by character, because two equal chips side by side can share one
            // fragment and still are two tokens.
            for (int i = 0; i < text.size(); ++i) {
                const int position = fragment.position() + i;
                if (position < from || position >= to)
                    continue;
                if (chip && text.at(i) == objectCharacter) {
                    // Text gathered before the chip goes first, which keeps the order; exchange()
                    // empties the buffer for what follows.
                    if (!literal.isEmpty())
                        elements.append(std::exchange(literal, QString()));
                    elements.append(fragment.charFormat().property(tokenProperty));
                } else {
                    literal.append(text.at(i));
                }
            }
        }
    }
    if (!literal.isEmpty())
        elements.append(literal);
    return elements;
}

QVariantList TokenField::objectValue() const
{
    return elementsIn(0, document()->characterCount());
}

// Asks the delegate for each label again and writes it into the chip's format; the token values
// stay as they are.
void TokenField::refreshTokens()
{
    QTextCursor cursor(document());
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!isChip(fragment.charFormat()))
                continue;
            QTextCharFormat format = fragment.charFormat();
            const QVariant token = format.property(tokenProperty);
            format.setProperty(labelProperty,
                               m_delegate.displayString ? m_delegate.displayString(token)
                                                        : QString());
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
    }
    // A new label may have another width, so the whole document is laid out anew.
    document()->markContentsDirty(0, document()->characterCount());
    viewport()->update();
}

int TokenField::tokenPositionAt(const QPoint &viewportPoint) const
{
    // hitTest() wants document coordinates, hence the scroll offsets; with ExactHit a point off
    // the text gives -1 and not the nearest position.
    const int position = document()->documentLayout()->hitTest(
        viewportPoint + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()),
        Qt::ExactHit);
    if (position < 0)
        return -1;
    QTextCursor cursor(document());
    // A cursor's charFormat() is that of the character before it, so the chip at `position` is
    // read from position + 1. The methods below that fetch a token from a cursor do the same.
    cursor.setPosition(position + 1);
    return isChip(cursor.charFormat()) && document()->characterAt(position) == objectCharacter
        ? position
        : -1;
}

std::optional<QVariant> TokenField::tokenAt(const QPoint &viewportPoint) const
{
    const int position = tokenPositionAt(viewportPoint);
    if (position < 0)
        return std::nullopt;
    QTextCursor cursor(document());
    cursor.setPosition(position + 1);
    return cursor.charFormat().property(tokenProperty);
}

// Spans from the caret place before the chip to the one after it, in viewport coordinates; an
// index without a token gives an empty rectangle.
QRect TokenField::tokenRect(int tokenIndex) const
{
    const int position = positionOfToken(tokenIndex);
    if (position >= 0) {
        QTextCursor start(document());
        start.setPosition(position);
        QTextCursor end(document());
        end.setPosition(position + 1);
        const QRect left = cursorRect(start);
        const QRect right = cursorRect(end);
        return QRect(QPoint(left.left(), left.top()), QPoint(right.left(), left.bottom()));
    }
    return {};
}

std::optional<std::pair<QVariant, int>> TokenField::tokenAtCaret() const
{
    const int caret = textCursor().position();
    // The chip left of the caret wins over the one to its right; at caret 0 the first candidate is
    // -1 and is skipped.
    for (int position : {caret - 1, caret}) {
        if (position < 0 || document()->characterAt(position) != objectCharacter)
            continue;
        QTextCursor cursor(document());
        cursor.setPosition(position + 1);
        if (isChip(cursor.charFormat()))
            return std::pair(cursor.charFormat().property(tokenProperty), position);
    }
    return std::nullopt;
}

bool TokenField::showMenu(const QVariant &token, const QPoint &globalPosition)
{
    if (isReadOnly() || !m_delegate.menuForToken)
        return false;
    QMenu *menu = m_delegate.menuForToken(token, this);
    if (!menu)
        return false;
    // popup() returns at once, so the menu deletes itself when closed; the delegate therefore has
    // to hand out a menu made for this call.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPosition);
    return true;
}

QMimeData *TokenField::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    return mimeDataFor(cursor.selectionStart(), cursor.selectionEnd());
}

QMimeData *TokenField::dragDataForToken(int tokenIndex) const
{
    const int position = positionOfToken(tokenIndex);
    return position < 0 ? nullptr : mimeDataFor(position, position + 1);
}

// Indexes count from 0 over object characters alone: in "a", token, "b", token, index 1 is at
// position 3. An index out of range, also a negative one, gives -1.
int TokenField::positionOfToken(int tokenIndex) const
{
    int seen = 0;
    for (int position = 0; position < document()->characterCount(); ++position) {
        if (document()->characterAt(position) != objectCharacter)
            continue;
        if (seen++ == tokenIndex)
            return position;
    }
    return -1;
}

// Offers the elements in the delegate's own type, if it has one and an encoder, and also as text
// with labels in place of tokens: "INV-" and a token labelled "Year" give "INV-Year".
QMimeData *TokenField::mimeDataFor(int from, int to) const
{
    const QVariantList elements = elementsIn(from, to);
    auto *data = new QMimeData;
    if (m_delegate.encode && !m_delegate.mimeType.isEmpty())
        data->setData(m_delegate.mimeType, m_delegate.encode(elements));
    QString text;
    for (const QVariant &element : elements)
        text += element.typeId() == QMetaType::QString
            ? element.toString()
            : (m_delegate.displayString ? m_delegate.displayString(element) : QString());
    data->setText(text);
    return data;
}

bool TokenField::canInsertFromMimeData(const QMimeData *source) const
{
    return (!m_delegate.mimeType.isEmpty() && source->hasFormat(m_delegate.mimeType))
        || source->hasText();
}

void TokenField::insertFromMimeData(const QMimeData *source)
{
    QTextCursor cursor = textCursor();
    if (!m_delegate.mimeType.isEmpty() && source->hasFormat(m_delegate.mimeType)
        && m_delegate.decode) {
        // Data that decode() rejects falls through to the plain text below. The edit block makes
        // the insertion a single undo step.
        if (const auto elements = m_delegate.decode(source->data(m_delegate.mimeType))) {
            cursor.beginEditBlock();
            insertElements(cursor, *elements);
            cursor.endEditBlock();
            setTextCursor(cursor);
            return;
        }
    }
    if (source->hasText()) {
        // Text stays text: a pasted word never becomes a token.
        insertElements(cursor, {source->text()});
        setTextCursor(cursor);
    }
}

void TokenField::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // One line of elements: Return ends nothing and inserts nothing.
        event->ignore();
        return;
    case Qt::Key_Menu:
        if (const auto token = tokenAtCaret()) {
            const QRect caret = cursorRect();
            if (showMenu(token->first, viewport()->mapToGlobal(caret.bottomLeft())))
                return;
        }
        break;
    default:
        break;
    }
    QTextEdit::keyPressEvent(event);
}

void TokenField::mousePressEvent(QMouseEvent *event)
{
    m_pressedToken
        = event->button() == Qt::LeftButton ? tokenPositionAt(event->position().toPoint()) : -1;
    m_pressPoint = event->position().toPoint();
    // The base class does not see a press on a chip, so no selection starts; mouseReleaseEvent()
    // sets the caret instead.
    if (m_pressedToken >= 0) {
        event->accept();
        return;
    }
    QTextEdit::mousePressEvent(event);
}

void TokenField::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressedToken < 0 || !(event->buttons() & Qt::LeftButton)) {
        QTextEdit::mouseMoveEvent(event);
        return;
    }
    if ((event->position().toPoint() - m_pressPoint).manhattanLength()
        < QApplication::startDragDistance())
        return;
    // A chip is dragged by itself: a copy out of a palette, moved out of an editable field.
    const int position = std::exchange(m_pressedToken, -1);
    auto *drag = new QDrag(this);
    drag->setMimeData(mimeDataFor(position, position + 1));
    QTextCursor original(document());
    original.setPosition(position + 1);
    // Read before exec(), since a drop into this field can shift the positions.
    const QVariant moved = original.charFormat().property(tokenProperty);
    const Qt::DropAction action
        = drag->exec(isReadOnly() ? Qt::CopyAction : Qt::MoveAction | Qt::CopyAction,
                     isReadOnly() ? Qt::CopyAction : Qt::MoveAction);
    if (action != Qt::MoveAction || isReadOnly())
        return;
    // The drop made a new token (also when it landed in this field): the dragged one goes.
    for (int at = 0; at < document()->characterCount(); ++at) {
        QTextCursor probe(document());
        probe.setPosition(at + 1);
        if (document()->characterAt(at) == objectCharacter && isChip(probe.charFormat())
            && probe.charFormat().property(tokenProperty) == moved) {
            probe.setPosition(at, QTextCursor::KeepAnchor);
            probe.removeSelectedText();
            break;
        }
    }
}

void TokenField::mouseReleaseEvent(QMouseEvent *event)
{
    const int position = std::exchange(m_pressedToken, -1);
    // Still set only when the press did not turn into a drag. Such a click puts the caret behind
    // the chip and opens the menu of the token under the pointer.
    if (position >= 0 && event->button() == Qt::LeftButton) {
        QTextCursor after(document());
        after.setPosition(position + 1);
        setTextCursor(after);
        if (const auto token = tokenAt(event->position().toPoint()))
            showMenu(*token, event->globalPosition().toPoint());
        event->accept();
        return;
    }
    QTextEdit::mouseReleaseEvent(event);
}

void TokenField::contextMenuEvent(QContextMenuEvent *event)
{
    // showMenu() returns false for a read-only field or when the delegate gives no menu; the event
    // then goes to the text edit's own handling.
    if (const auto token = tokenAt(event->pos()); token && showMenu(*token, event->globalPos()))
        return;
    QTextEdit::contextMenuEvent(event);
}

} // namespace platform

#include "token-field.moc"
