#pragma once

#include "Database/Assets/asset-info.h"
#include "Database/Assets/asset-url.h"
#include "PDF/Views/vq-context-menu-item.h"
#include "pdf-pane-fixture.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMutex>
#include <QScrollBar>

namespace panetest {

// Pages that say which they are ("Sheet 1" ... "Sheet n"), so that an order can be read back.
inline QByteArray sheetsPdf(int count, const QString &prefix = QStringLiteral("Sheet"))
{
    QList<Page> pages;
    for (int i = 0; i < count; ++i) {
        Page page;
        page.lines = {{72, 700, QStringLiteral("%1 %2").arg(prefix).arg(i + 1), 20}};
        pages.append(page);
    }
    return makePdf(pages);
}

// What a PDF holds, page by page: its first line of text and its rotation.
struct PageState
{
    QString text;
    int rotation;
    bool operator==(const PageState &) const = default;
};

inline QList<PageState> pageStates(const platform::PDFDocument &pdf)
{
    QList<PageState> states;
    for (int i = 0; i < pdf.pageCount(); ++i) {
        const auto page = pdf.page(i);
        states.append({page->string().section(u'\n', 0, 0).trimmed(), page->rotation()});
    }
    return states;
}

inline std::ostream &operator<<(std::ostream &out, const PageState &state)
{
    return out << '(' << state.text.toStdString() << ' ' << state.rotation << ')';
}

// The pane with menus: right-clicks into the PDF view, the entries of the menu they open, and
// the store steps of page edits as they run.
class MenuFixture : public PaneFixture
{
protected:
    void SetUp() override
    {
        PaneFixture::SetUp();
        QKPDFView::setStoreStepHook([this](const QString &label) {
            QMutexLocker locker(&m_stepsLock);
            m_steps.append(label);
        });
    }
    void TearDown() override
    {
        closeMenus();
        QKPDFView::setStoreStepHook(nullptr);
        PaneFixture::TearDown();
    }

    QStringList storeSteps()
    {
        QMutexLocker locker(&m_stepsLock);
        return m_steps;
    }

    // The point of the document view in the middle of page `page`, scrolled into view.
    QPoint pageCentre(int page)
    {
        view().goToPage(page);
        QCoreApplication::processEvents();
        const QPointF centre = view().layout().pageRect(page).center();
        return view().documentView()->mapTo(view().viewport(), centre.toPoint());
    }

    // A right-click at a point of the viewport (or the Menu key): the menu it opens.
    QMenu *rightClick(const QPoint &inViewport,
                      QContextMenuEvent::Reason reason = QContextMenuEvent::Mouse)
    {
        closeMenus();
        QContextMenuEvent event(reason, inViewport, view().viewport()->mapToGlobal(inViewport));
        QCoreApplication::sendEvent(view().viewport(), &event);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        EXPECT_TRUE(menu) << "no menu opened";
        return menu;
    }
    static void closeMenus()
    {
        while (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        QCoreApplication::processEvents();
    }

    // The entries of a menu down to the first of the view's own ("Copy"); separators as "-",
    // hidden entries with " (hidden)".
    static QStringList topEntries(QMenu *menu)
    {
        QStringList entries;
        for (QAction *action : menu->actions()) {
            if (action->text() == u"Copy")
                break;
            QString entry = action->isSeparator() ? QStringLiteral("-") : action->text();
            if (!action->isVisible())
                entry += QStringLiteral(" (hidden)");
            entries.append(entry);
        }
        return entries;
    }
    static QAction *entry(QMenu *menu, const QString &title)
    {
        for (QAction *action : menu->actions()) {
            if (action->text() == title)
                return action;
            if (action->menu()) {
                if (QAction *inner = entry(action->menu(), title))
                    return inner;
            }
        }
        return nullptr;
    }
    // Chooses an entry of the menu the right-click at `point` opens.
    void choose(const QPoint &point, const QString &title)
    {
        QMenu *menu = rightClick(point);
        ASSERT_TRUE(menu);
        QAction *action = entry(menu, title);
        ASSERT_TRUE(action) << title.toStdString();
        ASSERT_TRUE(action->isEnabled()) << title.toStdString();
        action->trigger();
        closeMenus();
    }

    // Waits until the library's import queue has run every store step.
    void drain() { waitForQueue(); }

    static QString assetName(const std::shared_ptr<DocumentSchema> &document)
    {
        const std::optional<AssetInfo> info = assetInfoFromAssetUrl(document->asset());
        return info ? info->name : QString();
    }
    static QList<PageState> storedPages(const std::shared_ptr<DocumentSchema> &document)
    {
        const std::optional<QByteArray> bytes = document->vqAssetData();
        const auto pdf = bytes ? SmartPDFDocument::fromData(*bytes) : nullptr;
        return pdf ? pageStates(*pdf) : QList<PageState>();
    }
    QList<PageState> shownPages() { return pageStates(*view().document()); }

    // Selects the text between the first occurrences of two words on page 0, dragging.
    void selectOnFirstPage(const QString &from, const QString &to)
    {
        const auto page = view().document()->page(0);
        const auto start = page->text()->find(from, Qt::CaseSensitive);
        const auto end = page->text()->find(to, Qt::CaseSensitive);
        ASSERT_FALSE(start.isEmpty());
        ASSERT_FALSE(end.isEmpty());
        const QRectF area
            = start.first().bounds().united(end.first().bounds()).adjusted(-2, -1, 2, 1);
        dragAcross(view().convertFromPage(area, 0).toAlignedRect());
        ASSERT_TRUE(view().currentSelection());
    }

    // Confirms the document and turns revision safety on, which locks it.
    void lock(const std::shared_ptr<DocumentSchema> &document)
    {
        document->setConfirmed(true);
        lockByRevisionSafety();
        ASSERT_TRUE(document->vqIsLocked());
    }

private:
    QMutex m_stepsLock;
    QStringList m_steps;
};

} // namespace panetest
