/*
 * Extends a table with equal-width digits, image headers, a menu for showing and hiding columns,
 * delegate-supplied context menus and row stepping that keeps the keyboard focus. The header menu
 * is rebuilt whenever the model or a column's info changes, and its check marks are refreshed on
 * opening. The menu delegate is optional and looked up at each use. Row stepping remembers the
 * focused widget by its "tag" property, ends editing, selects the row and then gives the focus
 * back.
 */
#include "Libs/UI/Views/qk-table-view.h"

#include "Libs/UI/Views/qk-menu-delegate.h"
#include "Libs/UI/Views/view-helpers.h"
#include "Libs/UI/localize-text.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QIcon>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>

// Tries the given font, then DejaVu Sans in the same size and weight, then the system's fixed
// font, and returns the first whose digits measure equally wide. The last one is returned without
// measuring.
QFont vqTabularDigitsFont(const QFont &font)
{
    const auto equalDigits = [](const QFont &candidate) {
        const QFontMetricsF metrics(candidate);
        const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
        for (char digit = '1'; digit <= '9'; ++digit) {
            if (!qFuzzyCompare(metrics.horizontalAdvance(QLatin1Char(digit)), zero))
                return false;
        }
        return true;
    };
    if (equalDigits(font))
        return font;
    QFont fallback(QStringLiteral("DejaVu Sans"));
    // pointSizeF() is -1 for a font sized in pixels, so such a font falls back to 10 points.
    fallback.setPointSizeF(font.pointSizeF() > 0 ? font.pointSizeF() : 10);
    fallback.setWeight(font.weight());
    // Measured as well, because Qt silently substitutes another family when the named one is not
    // installed.
    if (equalDigits(fallback))
        return fallback;
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSizeF(fallback.pointSizeF());
    return fixed;
}

namespace {

// What focusedTag() answers when neither the focused widget nor its parents up to the window carry
// a tag.
constexpr int defaultFocusTag = 1001;

// Data cells with digits of equal advance, so that amounts line up.
class TabularDigitsDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Done after the base call, which puts the model's own font for the cell into the option;
        // its weight and size are therefore respected.
        option->font = vqTabularDigitsFont(option->font);
    }
};

// Looks in the application's resources first and in the icon theme second; the result is null when
// neither has the image.
QIcon columnImage(const QString &name)
{
    if (name.isEmpty())
        return QIcon();
    QIcon icon(QStringLiteral(":/images/%1").arg(name));
    // Qt loads the file on demand, so a null check need not reveal a missing one; an empty size
    // list does.
    if (icon.availableSizes().isEmpty())
        icon = QIcon::fromTheme(name);
    return icon;
}

// Shows a column's image in place of its title when the image exists.
class ImageHeaderView : public QHeaderView
{
public:
    ImageHeaderView(QKTableView *table) : QHeaderView(Qt::Horizontal, table), m_table(table)
    {
        // QTableView switches these on only for the header it creates itself, so a replacement
        // must do it.
        setSectionsClickable(true);
        setHighlightSections(true);
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int section) const override
    {
        // The section is a logical index, so an image stays with its column when columns are
        // moved.
        const QIcon icon = columnImage(m_table->columnInfo(section).imageName);
        if (icon.isNull()) {
            QHeaderView::paintSection(painter, rect, section);
            return;
        }
        QStyleOptionHeader option;
        initStyleOptionForIndex(&option, section);
        initStyleOption(&option);
        option.rect = rect;
        option.section = section;
        // Otherwise the style would draw the title beside the image.
        option.text.clear();
        option.icon = icon;
        option.iconAlignment = Qt::AlignCenter;
        painter->save();
        style()->drawControl(QStyle::CE_Header, &option, painter, this);
        painter->restore();
    }

private:
    QKTableView *m_table;
};

} // namespace

QKTableView::QKTableView(QWidget *parent) : QTableView(parent)
{
    setHorizontalHeader(new ImageHeaderView(this));
    setItemDelegate(new TabularDigitsDelegate(this));
    horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(horizontalHeader(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint &position) {
                QMenu *menu = m_headerMenu ? m_headerMenu.data() : makeHeaderMenu();
                updateHeaderMenu(menu);
                menu->popup(horizontalHeader()->mapToGlobal(position));
            });
}

QKMenuDelegate *QKTableView::menuDelegate() const
{
    // QKMenuDelegate is not a QObject, so the cast crosses from the held object to the interface.
    // It gives null for an object that does not implement it, which each caller checks.
    return dynamic_cast<QKMenuDelegate *>(m_menuDelegate.data());
}

void QKTableView::setModel(QAbstractItemModel *model)
{
    QTableView::setModel(model);
    // The menu has one item per model column, so a new model needs a new menu.
    makeHeaderMenu();
}

void QKTableView::setColumnInfo(int column, const QKTableColumn &info)
{
    m_columns.insert(column, info);
    makeHeaderMenu();
    horizontalHeader()->viewport()->update();
}

QMenu *QKTableView::makeHeaderMenu()
{
    // The old items hold column numbers and titles that may no longer apply; deleting the menu
    // removes their connections too.
    delete m_headerMenu.data();
    auto *menu = new QMenu(this);
    m_headerMenu = menu;
    const int columns = model() ? model()->columnCount() : 0;
    for (int column = 0; column < columns; ++column) {
        const QString altTitle = m_columns.value(column).altTitle;
        const QString title = !altTitle.isEmpty()
            ? altTitle
            : model()->headerData(column, Qt::Horizontal).toString();
        QAction *item = menu->addAction(vqLocalize(title));
        item->setCheckable(true);
        item->setData(column);
        connect(item, &QAction::triggered, this, [this, column] {
            // The new state comes from the table and not from the item's check mark. The signal
            // follows the change, so it reports the state now in force.
            setColumnHidden(column, !isColumnHidden(column));
            Q_EMIT columnHiddenChanged(column, isColumnHidden(column));
        });
    }
    // Columns can be hidden or shown by other code after the menu was built, so the marks are set
    // again at each opening.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { updateHeaderMenu(menu); });
    connect(menu, &QMenu::aboutToHide, this, [this, menu] {
        if (QKMenuDelegate *delegate = menuDelegate())
            delegate->didCloseMenu(menu);
    });
    return menu;
}

void QKTableView::updateHeaderMenu(QMenu *menu)
{
    // Asked before the marks are set, so that columns the delegate hides or shows here are marked
    // correctly.
    if (QKMenuDelegate *delegate = menuDelegate())
        delegate->updateMenuVisibility(menu);
    for (QAction *item : menu->actions()) {
        bool ok = false;
        const int column = item->data().toInt(&ok);
        // Items without a column number, such as ones a delegate adds, are left alone.
        if (ok)
            item->setChecked(!isColumnHidden(column));
    }
}

void QKTableView::contextMenuEvent(QContextMenuEvent *event)
{
    if (QKMenuDelegate *delegate = menuDelegate()) {
        // A null answer leaves the current context menu in place, and that one is then updated and
        // shown.
        if (QMenu *menu = delegate->menuForView(this, event))
            m_contextMenu = menu;
        if (m_contextMenu)
            delegate->updateMenuVisibility(m_contextMenu);
    }
    if (m_contextMenu)
        m_contextMenu->popup(event->globalPos());
    else
        QTableView::contextMenuEvent(event);
}

// Climbs from the focused widget to the window and returns the nearest tag of 1 or more. An
// untagged editor inside a table tagged 5 gives 5.
int QKTableView::focusedTag() const
{
    if (!window())
        return defaultFocusTag;
    for (QWidget *at = window()->focusWidget(); at; at = at->parentWidget()) {
        const int tag = at->property("tag").toInt();
        if (tag >= 1)
            return tag;
        // A dialog can have a parent widget in another window; the search must not go on there.
        if (at == window())
            break;
    }
    return defaultFocusTag;
}

void QKTableView::restoreFocus(int tag)
{
    if (tag < 1)
        return;
    QPointer<QKTableView> self(this);
    // Waits until control returns to the event loop, so that focus changes made while the current
    // event is handled do not override this one.
    QTimer::singleShot(0, this, [self, tag] {
        if (!self || !self->window())
            return;
        const QList<QWidget *> widgets = self->window()->findChildren<QWidget *>();
        for (QWidget *widget : widgets) {
            // Searching by tag also finds a widget created anew since the tag was read. With
            // duplicate tags the first match gets the focus.
            if (widget->property("tag").toInt() == tag) {
                widget->setFocus(Qt::OtherFocusReason);
                return;
            }
        }
    });
}

void QKTableView::moveSelection(int step)
{
    // Taken first, because ending the edit and selecting a row can both move the focus.
    const int tag = focusedTag();
    const QModelIndexList selected
        = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    const int current = selected.isEmpty() ? -1 : selected.first().row();
    vqForceEndEditing(window());
    const int rows = model() ? model()->rowCount() : 0;
    int target = -1;
    // With nothing selected either direction starts at row 0. Otherwise a step past an end leaves
    // target at -1 and the selection unchanged: from row 4 of 5, a step of 1 gives 5, which is out
    // of range.
    if (current < 0)
        target = rows > 0 ? 0 : -1;
    else if (current + step >= 0 && current + step < rows)
        target = current + step;
    if (target >= 0)
        selectRow(target);
    // Needed even when no row was selected, since editing has been ended in any case.
    restoreFocus(tag);
}

void QKTableView::selectPreviousRow()
{
    moveSelection(-1);
}

void QKTableView::selectNextRow()
{
    moveSelection(1);
}
