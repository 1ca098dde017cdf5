// The content of a library window over a generated library: the classic and the split layout
// with the source list, its controls and the document list, and a contact's item settings
// popover.
#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/contact-schema.h"
#include "Library/Views/qk-folvara-window-controller.h"
#include "Library/library-test-support.h"
#include "Libs/UI/Views/least-size-follower.h"
#include "Libs/UI/Views/vq-view.h"
#include "Platform/Foundation/user-defaults.h"
#include "Tree/Views/qk-main-view-controller.h"
#include "Tree/Views/qk-settings-popover-view.h"
#include "Tree/Views/qk-tree-controller.h"
#include "TreeLiquidGlass/Views/qk-main-split-view-controller.h"
#include "TreeLiquidGlass/Views/qk-sidebar-view-controller.h"
#include "screenshot-registry.h"
#include "support/fixture-library.h"

#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

namespace {

// An opened library of 300 generated documents, kept for the life of the shot.
class OpenLibrary
{
public:
    // Leaves the library null and the contents empty when opening fails. Otherwise the generated
    // records are saved before the constructor returns, so the windows start from stored data.
    explicit OpenLibrary(int documents = 300)
    {
        library = shell.openReady(libtest::makeLibraryFolder());
        if (!library)
            return;
        // Only the number of documents varies. With 0 the recipe still asks for contacts,
        // categories and tags, so the source list of the empty shot is not bare. The three years
        // are 2024 to 2026.
        fixturelib::FixtureRecipe recipe;
        recipe.documents = documents;
        recipe.firstYear = 2024;
        recipe.years = 3;
        recipe.contacts = 6;
        recipe.categories = 4;
        recipe.tags = 3;
        contents = fixturelib::generateFixtureLibrary(*library->mainContext(), recipe);
        vqSaveAndHandleError(*library->mainContext());
    }
    // Declared first so that it is destroyed last: the reference to the library is dropped while
    // the shell still exists.
    libtest::Shell shell;
    std::shared_ptr<QKFolvaraLibrary> library;
    fixturelib::FixtureContents contents;
};

// Puts one of the two main view controllers into a plain widget, without the real window around
// it. The library is a member, not a static, so each window built opens and generates one of its
// own.
class ContentHost : public QWidget
{
public:
    explicit ContentHost(bool split, int documents = 300) : m_library(documents)
    {
        // Forgets the stored state of the split view, so that pane widths left by an earlier run
        // or shot do not show up in this one.
        platform::UserDefaults::standard().removeObject(QKMainSplitViewController::autosaveName);
        // Set before either view controller is made, so that both layouts start on the inbox.
        platform::UserDefaults::standard().set(QKTreeController::selectionKey,
                                               QStringLiteral("filter/inbox"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_view = new VqView(this);
        layout->addWidget(m_view);
        if (split)
            m_view->setViewController(new QKMainSplitViewController(m_library.library));
        else
            m_view->setViewController(new QKMainViewController(m_library.library));
        // Takes the floor from the real library window, so that the smallest picture matches what
        // a user can shrink that window to.
        new LeastSizeFollower(this, QKFolvaraWindowController::minimumWindowSize());
        resize(1280, 800);
        setWindowTitle(QStringLiteral("Office"));
    }
    // Takes the view controller off while the library is still open. Without this it would stay
    // until the QWidget base deletes its children, which happens after m_library has been
    // destroyed.
    ~ContentHost() override { m_view->setViewController(nullptr); }

private:
    OpenLibrary m_library;
    VqView *m_view;
};

// Waits until the source list has its tree and badges.
void settleTree(QWidget &window)
{
    // A fixed time in which the event loop runs, so that work posted by the view controllers gets
    // done; the window itself is not asked.
    QTest::qWait(900);
    Q_UNUSED(window);
}

// Names no sizes, so the window is taken at the default ones, the smallest of which comes from the
// floor the host sets.
const screenshots::Registration classicShot {{
    QStringLiteral("window-content-classic"),
    [] { return std::make_unique<ContentHost>(false); },
    {},
    300,
    settleTree,
}};

// An empty library: the placeholder takes the destination.
const screenshots::Registration emptyShot {{
    QStringLiteral("window-content-classic-empty"),
    [] { return std::make_unique<ContentHost>(false, 0); },
    {},
    300,
    settleTree,
}};

// A selected document: the list, the PDF and the info panel side by side, which at the
// window's least size ask for more than its floor.
const screenshots::Registration classicSelectedShot {{
    QStringLiteral("window-content-classic-selected"),
    [] { return std::make_unique<ContentHost>(false); },
    {},
    300,
    [](QWidget &window) {
        // The rows have to be there before one can be selected.
        settleTree(window);
        // The table is found by its object name; if that name changes, nothing is selected and the
        // picture silently equals the plain classic one.
        if (auto *table = window.findChild<QTableView *>(QStringLiteral("documentTable")))
            table->selectRow(0);
        // A second wait, since selecting a row starts the loading of what the panels beside the
        // list show.
        QTest::qWait(900);
    },
}};

// The same library and selection as the classic shot, so that the two layouts can be compared.
const screenshots::Registration splitShot {{
    QStringLiteral("window-content-split"),
    [] { return std::make_unique<ContentHost>(true); },
    {},
    300,
    settleTree,
}};

// Shows the settings of one generated contact by themselves, without the popover's frame or the
// window it opens from.
class PopoverHost : public QWidget
{
public:
    PopoverHost()
    {
        const auto moc = m_library.library->mainContext();
        // The UID comes from the generator's own record of what it made, so no fixed UID has to be
        // kept in step with it.
        const auto contact
            = vqGetRecord<ContactSchema>(moc.get(), m_library.contents.contactUids.value(0));
        // The changes run through the context and are finished when the call returns, so the local
        // references captured here stay valid and the view below is built with the filled fields.
        moc->performAndWait([&] {
            contact->setTitle(QStringLiteral("Müller & Söhne GmbH"));
            contact->setNotes(QStringLiteral("Pays by direct debit at the end of the month."));
            contact->setIban(QStringLiteral("DE89370400440532013000"));
            contact->setVatId(QStringLiteral("DE123456789"));
            contact->setDoctype(QStringLiteral("10c5d0c5d0c5d0c5d0c5d0c5d0c5d0c5"));
        });
        vqSaveAndHandleError(*moc);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(8, 8, 8, 8);
        layout->addWidget(new QKSettingsPopoverView(contact, this));
        setWindowTitle(QStringLiteral("Contact settings"));
        // Comes last, as the size hint depends on the content in the layout. Fixing the size also
        // means that the shot, which names no sizes, is taken once at this size instead of at the
        // window sizes.
        setFixedSize(sizeHint());
    }

private:
    OpenLibrary m_library;
};

const screenshots::Registration popoverShot {{
    QStringLiteral("window-content-contact-popover"),
    [] { return std::make_unique<PopoverHost>(); },
}};

} // namespace
