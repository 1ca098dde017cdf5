/*
 * Runs the two save-copy commands of an opened library and checks what they ask of the location
 * chooser. A recording chooser replaces the installed one for the length of the test, so the
 * arguments land in its request list instead of a dialog. The commands run once while the library
 * is initializing and again when it is ready, and both outcomes are read from that list.
 */
#include "Database/Create/copy-test-library.h"
#include "Database/Create/library-location-chooser.h"
#include "Database/Create/save-copy.h"
#include "Library/library-test-support.h"
#include "Libs/Extensions/localization.h"
#include "support/service-override.h"

#include <gtest/gtest.h>

using namespace copytest;

namespace {

// Keeps the arguments of a request and drops the Completion uncalled, so a command gets no further
// than its question.
class ChooserRecorder : public LibraryLocationChooser
{
public:
    struct Request
    {
        StateCreateMode mode;
        bool isPackage;
        QString title;
        std::optional<QString> initialName;
    };
    void chooseLocation(StateCreateMode mode, bool isPackage, const QString &title, const QString &,
                        const std::optional<QString> &initialName, Completion) override
    {
        requests.append({mode, isPackage, title, initialName});
    }
    QList<Request> requests;
};

} // namespace

TEST(SaveCopy, TheCommandsAskForAPackageOrAFolderUnderTheProposedNameOnlyWhenTheLibraryIsReady)
{
    const CopyTestLibrary source(false, QStringLiteral("Taxes"));
    const auto chooser = std::make_shared<ChooserRecorder>();
    testsupport::ServiceOverride<LibraryLocationChooser> installed(libraryLocationChooser(),
                                                                   chooser);
    libtest::Shell shell;
    const auto library = shell.open(source.folder);
    ASSERT_TRUE(library);
    library->doSaveCopyTo(); // still initializing
    EXPECT_TRUE(chooser->requests.isEmpty());

    ASSERT_TRUE(
        dbtest::waitOnMainThread([&] { return library->libraryState() == LibraryState::ready; }));
    library->doSaveCopyTo();
    library->doSaveCopyToFolder();
    ASSERT_EQ(chooser->requests.size(), 2);
    const QString name = QStringLiteral("Taxes ")
        + vqLocalized(QStringLiteral("save.copy.appendix")) + QStringLiteral(".folvara-space");
    // Request 0 comes from doSaveCopyTo and wants a package, request 1 from doSaveCopyToFolder and
    // wants a folder; the rest is equal.
    for (int n = 0; n < 2; ++n) {
        EXPECT_EQ(chooser->requests.at(n).mode, StateCreateMode::duplicate);
        EXPECT_EQ(chooser->requests.at(n).isPackage, n == 0);
        EXPECT_EQ(chooser->requests.at(n).initialName, name);
        EXPECT_EQ(chooser->requests.at(n).title, vqLocalized(QStringLiteral("save.copy.title")));
    }
}
