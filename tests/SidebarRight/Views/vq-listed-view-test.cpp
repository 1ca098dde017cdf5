/*
 * Checks the scrolling column that stacks the views of child controllers: their positions and
 * widths, the scroll position when they are replaced, the object they take from an owner, and the
 * Tab order. Rows of fixed height in a list of 300 by 200 make the results exact pixel numbers.
 * The order of attachment matters: children set after the owner follow its represented object,
 * while children set before it keep their own.
 */
#include "Libs/UI/Views/vq-view-controller-base.h"
#include "SidebarRight/Views/vq-listed-view.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A child of a given height whose view holds one text field.
class Row : public VqViewControllerBase
{
public:
    explicit Row(int height) : m_height(height) { }
    // Null until loadView() has run; the field then belongs to the row's view.
    QLineEdit *edit = nullptr;

protected:
    QWidget *loadView() override
    {
        auto *view = new QWidget;
        edit = new QLineEdit(view);
        // The width of 100 is just a start value, since the list stretches rows to the width of
        // its viewport.
        view->resize(100, m_height);
        return view;
    }

private:
    int m_height;
};

// The rows come without a parent. The list they are handed to releases them when they are removed.
QList<VqViewControllerBase *> rows(const QList<int> &heights)
{
    QList<VqViewControllerBase *> made;
    for (int height : heights)
        made.append(new Row(height));
    return made;
}

class ListedViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        listed.resize(300, 200);
        listed.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&listed));
    }
    int viewportHeight() const { return listed.scrollView()->viewport()->height(); }
    // Reads the positions without processing events first, so the list has to restack at once.
    QList<int> ys() const
    {
        QList<int> result;
        for (VqViewControllerBase *child : listed.viewControllers())
            result.append(child->view()->y());
        return result;
    }

    VqListedView listed;
};

TEST_F(ListedViewTest, StacksChildrenFromTheTopWithoutGaps)
{
    listed.setViewControllers(rows({40, 60, 30}));
    EXPECT_EQ(ys(), QList<int>({0, 40, 100}));
    EXPECT_EQ(listed.documentView()->height(), 130);
    for (VqViewControllerBase *child : listed.viewControllers())
        EXPECT_EQ(child->view()->width(), listed.scrollView()->viewport()->width());
}

TEST_F(ListedViewTest, ChildThatChangesItsHeightIsRestacked)
{
    listed.setViewControllers(rows({40, 60, 30}));
    // The list is told nothing; it has to notice the resize itself. The second row grows from 60
    // to 90, so the third moves from 100 to 130 and the column grows to 160.
    listed.viewControllers().at(1)->view()->resize(300, 90);
    EXPECT_EQ(ys(), QList<int>({0, 40, 130}));
    EXPECT_EQ(listed.documentView()->height(), 160);
}

TEST_F(ListedViewTest, ReplacementKeepsTheScrollPositionWithinTheNewColumn)
{
    const struct
    {
        QList<int> heights; // of the new content
        int expected; // scroll position after the replacement
    } cases[] = {
        {{300, 300, 300}, 500}, // still room
        {{100, 100, 100}, 300 - 200}, // column 300 in a 200 high clip: its last row at the bottom
        {{50, 50}, 0}, // shorter than the clip
    };
    // The expected positions are worked out for a clip 200 high, so another height would make them
    // meaningless.
    ASSERT_EQ(viewportHeight(), 200);
    for (const auto &test : cases) {
        // Each case starts from a column of 1000, which scrolls as far as 1000 - 200 = 800, so 500
        // is within reach.
        listed.setViewControllers(rows({500, 500}));
        listed.scrollView()->verticalScrollBar()->setValue(500);
        ASSERT_EQ(listed.visibleOrigin().y(), 500);
        listed.setViewControllers(rows(test.heights));
        EXPECT_EQ(listed.visibleOrigin().y(), test.expected) << test.heights.size();
    }
}

TEST_F(ListedViewTest, ChildrenFollowTheOwnerUntilRemoved)
{
    VqViewControllerBase owner;
    owner.setRepresentedObject(7);
    listed.setViewController(&owner);
    listed.setViewControllers(rows({20, 20}));
    // QPointer lets the test see the moment of deletion, which comes later than the removal.
    const QPointer<VqViewControllerBase> first = listed.viewControllers().first();
    EXPECT_EQ(first->representedObject(), QVariant(7));
    owner.setRepresentedObject(8);
    EXPECT_EQ(first->representedObject(), QVariant(8));

    // Removal cuts the child off from the owner and clears its object at once; the deletion itself
    // is deferred.
    listed.removeAllViewControllers();
    ASSERT_FALSE(first.isNull()); // released after the current event
    EXPECT_FALSE(first->representedObject().isValid());
    owner.setRepresentedObject(9);
    EXPECT_FALSE(first->representedObject().isValid());
    // No event loop is running that would carry out the deferred deletion, so the test delivers it
    // by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
}

TEST_F(ListedViewTest, ChildrenAddedWithoutOwnerKeepTheirOwnObject)
{
    auto made = rows({20});
    made.first()->setRepresentedObject(3);
    listed.setViewControllers(made);
    VqViewControllerBase owner;
    listed.setViewController(&owner);
    owner.setRepresentedObject(4);
    EXPECT_EQ(listed.viewControllers().first()->representedObject(), QVariant(3));
}

TEST_F(ListedViewTest, TabWalksTheRowsInDisplayOrder)
{
    listed.setViewControllers(rows({30, 30, 30}));
    // The cast holds because the list contains nothing but rows made by rows().
    auto edit = [&](int i) { return static_cast<Row *>(listed.viewControllers().at(i))->edit; };
    edit(0)->setFocus();
    for (int i = 1; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), edit(i)) << i;
    }
}

} // namespace
