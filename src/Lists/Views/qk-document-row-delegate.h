#pragma once

#include "Libs/UI/Views/painted-text.h"

#include <QPointer>
#include <QStyledItemDelegate>

class DocumentSchema;
class QKDocumentListViewController;
struct QKDocumentRowMarks;

// Paints the rows of the document list: the marks column, the title and the amount (digits
// of equal advance, so amounts align), the contact line and the date, each elided to its
// room. Editing a row edits its title while the library lets list cells be edited and the
// document is not locked; the editor's up and down keys move the list's selection.
// Main thread only.
class QKDocumentRowDelegate : public QStyledItemDelegate, public PaintedTextDelegate
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 50;

    explicit QKDocumentRowDelegate(QKDocumentListViewController *list, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QList<PaintedText> paintedTexts(const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

private:
    struct RowTexts;
    static RowTexts rowTexts(const QStyleOptionViewItem &option, const DocumentSchema &document,
                             const QKDocumentRowMarks &marks);

    QPointer<QKDocumentListViewController> m_list;
};
