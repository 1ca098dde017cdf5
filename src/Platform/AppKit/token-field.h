#pragma once

#include <QTextEdit>
#include <QVariantList>
#include <functional>
#include <optional>

class QMenu;

namespace platform {

// An editor of a list of elements, each a literal text (a QString) or a token (any other
// value): literals are plain text, tokens are chips in the text that the caret, Backspace,
// selection, copy, paste and drag treat as one character each. Typing never turns text into a
// token and nothing is completed; tokens come by drag or paste only. What a token shows, its
// menu and the clipboard form of a list belong to the owner, through the functions below.
// A read-only field is a palette: its chips are dragged out as copies. Main thread only.
class TokenField : public QTextEdit
{
    Q_OBJECT

public:
    struct Delegate
    {
        std::function<QString(const QVariant &token)> displayString;
        // A menu for the token (the field owns it while it shows), or none.
        std::function<QMenu *(const QVariant &token, TokenField *field)> menuForToken;
        // The clipboard and drag form of a list, and its reading; none when the data holds
        // no list.
        QString mimeType;
        std::function<QByteArray(const QVariantList &elements)> encode;
        std::function<std::optional<QVariantList>(const QByteArray &data)> decode;
    };

    explicit TokenField(Delegate delegate, QWidget *parent = nullptr);

    // Literals next to each other come back as one.
    QVariantList objectValue() const;
    void setObjectValue(const QVariantList &elements);
    // Draws every chip's label again (after a token changed its option).
    void refreshTokens();

    // The token at a point of the viewport, or none.
    std::optional<QVariant> tokenAt(const QPoint &viewportPoint) const;
    // Where the n-th chip (counting tokens only) is drawn, in viewport points; empty when there
    // is no such chip.
    QRect tokenRect(int tokenIndex) const;

    // What dragging the n-th chip carries: that token alone, as a copy would be pasted.
    QMimeData *dragDataForToken(int tokenIndex) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The user changed the list (typing, deleting, paste, drop or a token's menu).
    void objectValueEdited();

protected:
    QMimeData *createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void insertElements(QTextCursor &cursor, const QVariantList &elements);
    QVariantList elementsIn(int from, int to) const;
    // The token just before or after the caret (before wins), with its document position.
    std::optional<std::pair<QVariant, int>> tokenAtCaret() const;
    bool showMenu(const QVariant &token, const QPoint &globalPosition);
    int tokenPositionAt(const QPoint &viewportPoint) const;
    int positionOfToken(int tokenIndex) const;
    QMimeData *mimeDataFor(int from, int to) const;

    Delegate m_delegate;
    bool m_settingValue = false;
    QPoint m_pressPoint;
    int m_pressedToken = -1;
};

} // namespace platform
