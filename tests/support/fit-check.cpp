#include "support/fit-check.h"

#include "Libs/UI/Views/painted-text.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>

namespace fitcheck {

namespace {

bool insideScrolledContent(const QWidget *widget)
{
    for (const QWidget *w = widget->parentWidget(); w; w = w->parentWidget()) {
        if (const auto *area = qobject_cast<const QAbstractScrollArea *>(w->parentWidget());
            area && area->viewport() == w)
            return true;
    }
    return false;
}

QString describe(const QWidget *widget, const QString &text)
{
    QString name = widget->objectName().isEmpty()
        ? QString::fromLatin1(widget->metaObject()->className())
        : widget->objectName();
    if (!text.isEmpty())
        name += QStringLiteral(" \"%1\"").arg(text.left(40));
    return name;
}

bool wrapsText(const QAbstractItemView *view)
{
    if (const auto *list = qobject_cast<const QListView *>(view))
        return list->wordWrap();
    if (const auto *table = qobject_cast<const QTableView *>(view))
        return table->wordWrap();
    if (const auto *tree = qobject_cast<const QTreeView *>(view))
        return tree->wordWrap();
    return false;
}

// The cells of the rows an item view shows now, top-level rows and expanded children, as far
// down as the viewport reaches.
void visibleIndexes(const QAbstractItemView *view, const QModelIndex &parent,
                    QList<QModelIndex> &found)
{
    const QAbstractItemModel *model = view->model();
    const QRect viewport = view->viewport()->rect();
    const auto *tree = qobject_cast<const QTreeView *>(view);
    for (int row = 0; row < model->rowCount(parent); ++row) {
        for (int column = 0; column < model->columnCount(parent); ++column) {
            const QModelIndex index = model->index(row, column, parent);
            const QRect rect = view->visualRect(index);
            if (rect.isValid() && rect.intersects(viewport))
                found.append(index);
        }
        const QModelIndex first = model->index(row, 0, parent);
        if (tree && tree->isExpanded(first))
            visibleIndexes(view, first, found);
        // Below the viewport nothing more shows.
        if (view->visualRect(first).top() > viewport.bottom() && !tree)
            break;
    }
}

// A row half under the bottom edge is scrolled, not cut; a cell cut by the right edge is cut
// unless the view can scroll to the rest.
bool scrollsSideways(const QAbstractScrollArea *area)
{
    return area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
}

// The width a text painted in `room` has: all of it where the area scrolls sideways, else what
// the area's edges leave of it.
int widthShown(const QRect &room, const QRect &viewport, bool scrolls)
{
    if (scrolls)
        return room.width();
    return std::max(0, std::min(room.right(), viewport.right()) - room.left() + 1);
}

QString describePainted(const QWidget *widget, const PaintedText &painted, int needs, int has)
{
    return QStringLiteral("%1 paints \"%2\" needing %3, has %4")
        .arg(widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                            : widget->objectName(),
             painted.text.left(40))
        .arg(needs)
        .arg(has);
}

// The painted texts that do not fit their room: wider than it, or for a wrapping text a word
// wider than it or more lines than its height takes. `bounds` are the edges the texts are seen
// within; the right one cuts unless the view `scrolls` sideways, the bottom one where
// `bottomCuts` (a row half under a list's bottom edge is scrolled, not cut).
QStringList cutOffPainted(const QWidget *widget, const QList<PaintedText> &texts,
                          const QRect &bounds, bool scrolls, bool bottomCuts)
{
    QStringList found;
    for (const PaintedText &painted : texts) {
        if (painted.text.isEmpty())
            continue;
        const QFontMetrics metrics(painted.font);
        const int width = widthShown(painted.room, bounds, scrolls);
        if (bottomCuts && painted.room.bottom() > bounds.bottom()) {
            found << describePainted(widget, painted, painted.room.bottom() + 1,
                                     bounds.bottom() + 1)
                    + QStringLiteral(" (below the bottom edge)");
            continue;
        }
        if (!painted.wraps) {
            const int needs = metrics.horizontalAdvance(painted.text);
            if (needs > width)
                found << describePainted(widget, painted, needs, width);
            continue;
        }
        int widestWord = 0;
        for (const QString &word : painted.text.split(u' ', Qt::SkipEmptyParts))
            widestWord = std::max(widestWord, metrics.horizontalAdvance(word));
        const int height
            = metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, painted.text)
                  .height();
        if (widestWord > width || height > painted.room.height())
            found << describePainted(widget, painted, std::max(widestWord, height), width);
    }
    return found;
}

QStyleOptionViewItem rowOption(const QAbstractItemView *view, const QRect &rect)
{
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    option.font = view->font();
    option.fontMetrics = QFontMetrics(option.font);
    option.rect = rect;
    option.widget = view;
    option.decorationSize = view->iconSize().isValid()
        ? view->iconSize()
        : QSize(view->style()->pixelMetric(QStyle::PM_SmallIconSize),
                view->style()->pixelMetric(QStyle::PM_SmallIconSize));
    option.showDecorationSelected = true;
    if (wrapsText(view))
        option.features |= QStyleOptionViewItem::WrapText;
    return option;
}

// The visible cells whose text needs more room than they have: what the delegate asks for
// against the row's rectangle, and its width against what the viewport leaves of it. A
// delegate that paints texts of its own is asked for each of them in its room instead: its
// size hint does not know the parts (marks, badge, amount) that share the row.
QStringList cutOffRows(QAbstractItemView *view)
{
    QStringList found;
    if (!view->model() || qobject_cast<QHeaderView *>(view))
        return found;
    QList<QModelIndex> indexes;
    visibleIndexes(view, view->rootIndex(), indexes);
    const QRect viewport = view->viewport()->rect();
    const bool wraps = wrapsText(view);
    const bool scrolls = scrollsSideways(view);
    for (const QModelIndex &index : std::as_const(indexes)) {
        const QRect rect = view->visualRect(index);
        const QStyleOptionViewItem option = rowOption(view, rect);
        QAbstractItemDelegate *delegate = view->itemDelegateForIndex(index);
        if (const auto *painter = dynamic_cast<const PaintedTextDelegate *>(delegate)) {
            const QStringList cut = cutOffPainted(view, painter->paintedTexts(option, index),
                                                  viewport, scrolls, false);
            for (const QString &problem : cut)
                found << QStringLiteral("%1 (row %2)").arg(problem).arg(index.row());
            continue;
        }
        const QString text = index.data(Qt::DisplayRole).toString();
        if (text.isEmpty())
            continue;
        const QRect shown = rect.intersected(viewport);
        const QSize needs = delegate->sizeHint(option, index);
        // A wrapping row may take less width by taking more lines; its height tells.
        const int width = scrolls ? rect.width() : shown.width();
        const bool tooNarrow = !wraps && needs.width() > width;
        const bool tooLow = needs.height() > rect.height();
        if (tooNarrow || tooLow)
            found << QStringLiteral("%1 row %2 column %3 needs %4×%5, shows %6×%7")
                         .arg(describe(view, text))
                         .arg(index.row())
                         .arg(index.column())
                         .arg(needs.width())
                         .arg(needs.height())
                         .arg(shown.width())
                         .arg(shown.height());
    }
    return found;
}

// The visible sections of a header whose title needs more room than the section has, as the
// style sizes a section for its title, icon and sort mark.
QStringList cutOffHeaderSections(const QHeaderView *header)
{
    QStringList found;
    const QAbstractItemModel *model = header->model();
    if (!model)
        return found;
    const Qt::Orientation orientation = header->orientation();
    const bool horizontal = orientation == Qt::Horizontal;
    const QRect viewport = header->viewport()->rect();
    const auto *area = qobject_cast<const QAbstractScrollArea *>(header->parentWidget());
    const bool scrolls = horizontal && (!area || scrollsSideways(area));
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        const int size = header->sectionSize(logical);
        if (header->isSectionHidden(logical) || size <= 0)
            continue;
        const int position = header->sectionViewportPosition(logical);
        const QRect rect = horizontal ? QRect(position, 0, size, viewport.height())
                                      : QRect(0, position, viewport.width(), size);
        if (!rect.intersects(viewport))
            continue;
        const QString text = model->headerData(logical, orientation, Qt::DisplayRole).toString();
        if (text.isEmpty())
            continue;
        QStyleOptionHeader option;
        option.initFrom(header);
        option.section = logical;
        option.orientation = orientation;
        option.text = text;
        option.textAlignment = header->defaultAlignment();
        option.iconAlignment = Qt::AlignVCenter;
        const QVariant font = model->headerData(logical, orientation, Qt::FontRole);
        if (font.canConvert<QFont>())
            option.fontMetrics = QFontMetrics(font.value<QFont>());
        const QVariant icon = model->headerData(logical, orientation, Qt::DecorationRole);
        option.icon = icon.value<QIcon>();
        if (header->isSortIndicatorShown() && header->sortIndicatorSection() == logical)
            option.sortIndicator = header->sortIndicatorOrder() == Qt::AscendingOrder
                ? QStyleOptionHeader::SortDown
                : QStyleOptionHeader::SortUp;
        const QSize needs
            = header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header);
        const int has = horizontal ? widthShown(rect, viewport, scrolls) : viewport.width();
        if (needs.width() > has)
            found << QStringLiteral("%1 section %2 needs %3, has %4")
                         .arg(describe(header, text))
                         .arg(logical)
                         .arg(needs.width())
                         .arg(has);
    }
    return found;
}

// What a page reports of its elements whose text is cut: an element that clips its overflow
// (overflow hidden or clip, an ellipsis) holding text wider or taller than its box, a field
// whose value is wider than the field, and a page wider than its view.
const char *const cutElementsScript = R"(JSON.stringify((() => {
    const cut = [];
    const name = (e) => e.tagName.toLowerCase() + (e.id ? '#' + e.id : '')
        + (e.classList.length ? '.' + [...e.classList].join('.') : '');
    const clips = (value) => value === 'hidden' || value === 'clip';
    for (const e of document.body ? document.body.querySelectorAll('*') : []) {
        const box = e.getBoundingClientRect();
        if (box.width <= 0 || box.height <= 0)
            continue;
        const style = getComputedStyle(e);
        if (style.visibility === 'hidden' || style.display === 'contents')
            continue;
        const field = e.matches('input:not([type=checkbox]):not([type=radio]), textarea');
        const text = field ? e.value : e.textContent.trim();
        if (!text)
            continue;
        const wide = e.scrollWidth > e.clientWidth + 1;
        const tall = e.scrollHeight > e.clientHeight + 1;
        if ((field && wide) || (clips(style.overflowX) && wide) || (clips(style.overflowY) && tall))
            cut.push({ what: name(e), text, needs: [e.scrollWidth, e.scrollHeight],
                       has: [e.clientWidth, e.clientHeight] });
    }
    const root = document.scrollingElement;
    if (root && root.scrollWidth > root.clientWidth + 1)
        cut.push({ what: 'the page', text: '', needs: [root.scrollWidth, root.scrollHeight],
                   has: [root.clientWidth, root.clientHeight] });
    return cut;
})()))";

// Runs the page's part of the check and waits for its answer (a few seconds at most).
QStringList cutOffElements(QWebEngineView *view)
{
    QStringList found;
    struct Answer
    {
        QString json;
        bool done = false;
    };
    const auto answer = std::make_shared<Answer>();
    view->page()->runJavaScript(QString::fromUtf8(cutElementsScript), [answer](const QVariant &v) {
        answer->json = v.toString();
        answer->done = true;
    });
    if (!QTest::qWaitFor([&] { return answer->done; }, 5000)) {
        found << QStringLiteral("%1: the page did not answer").arg(describe(view, QString()));
        return found;
    }
    const QJsonArray cut = QJsonDocument::fromJson(answer->json.toUtf8()).array();
    for (const QJsonValue &value : cut) {
        const QJsonObject element = value.toObject();
        const QJsonArray needs = element.value(QStringLiteral("needs")).toArray();
        const QJsonArray has = element.value(QStringLiteral("has")).toArray();
        found << QStringLiteral("%1 element %2 needs %3×%4, has %5×%6")
                     .arg(describe(view, element.value(QStringLiteral("text")).toString()),
                          element.value(QStringLiteral("what")).toString())
                     .arg(needs.at(0).toInt())
                     .arg(needs.at(1).toInt())
                     .arg(has.at(0).toInt())
                     .arg(has.at(1).toInt());
    }
    return found;
}

} // namespace

QStringList cutOffWidgets(QWidget *root)
{
    QStringList found;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (!w->isVisible() || insideScrolledContent(w))
            continue;
        const QSize has = w->size();
        QString text;
        QSize needs;
        if (const auto *label = qobject_cast<QLabel *>(w)) {
            text = label->text();
            if (text.isEmpty())
                continue;
            needs = label->wordWrap() ? QSize(0, label->heightForWidth(has.width()))
                                      : label->minimumSizeHint();
        } else if (const auto *button = qobject_cast<QAbstractButton *>(w)) {
            text = button->text();
            needs = button->sizeHint();
        } else if (const auto *field = qobject_cast<QLineEdit *>(w)) {
            text = field->text().isEmpty() ? field->placeholderText() : field->text();
            needs = QSize(field->fontMetrics().horizontalAdvance(text) + 8, 0);
        } else if (const auto *header = qobject_cast<QHeaderView *>(w)) {
            found << cutOffHeaderSections(header);
        } else if (auto *view = qobject_cast<QAbstractItemView *>(w)) {
            found << cutOffRows(view);
        } else if (auto *web = qobject_cast<QWebEngineView *>(w)) {
            found << cutOffElements(web);
        }
        if (const auto *painter = dynamic_cast<const PaintedTextWidget *>(w)) {
            found << cutOffPainted(w, painter->paintedTexts(), w->rect(), false, true);
        }
        if (needs.width() > has.width() || needs.height() > has.height())
            found << QStringLiteral("%1 needs %2×%3, has %4×%5")
                         .arg(describe(w, text))
                         .arg(needs.width())
                         .arg(needs.height())
                         .arg(has.width())
                         .arg(has.height());
        const QWidget *parent = w->parentWidget();
        if (parent && !parent->rect().contains(w->geometry()))
            found << QStringLiteral("%1 at %2,%3 %4×%5 sticks out of its parent's %6×%7")
                         .arg(describe(w, text))
                         .arg(w->x())
                         .arg(w->y())
                         .arg(w->width())
                         .arg(w->height())
                         .arg(parent->width())
                         .arg(parent->height());
    }
    return found;
}

} // namespace fitcheck
