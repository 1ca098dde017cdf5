/*
 * Sets up the info panel for tests: a generated library, the panel alone in a window, and a
 * recorder for the confirm commands. SetUp builds the library first, then the panel on top of it,
 * and TearDown releases the panel before the library goes. Tests usually take a record from
 * openReceipt(), hand it to show(), and look at the result through field(), fieldClasses() or
 * footer(). show() and post() end in settle(), so queued events get to run before a test checks
 * anything.
 */
#pragma once

#include "../../Import/import-test-support.h"
#include "Database/CoreData/context-helpers.h"
#include "Database/Schema/settings-schema.h"
#include "Libs/Extensions/notification-names.h"
#include "Platform/AppKit/command-router.h"
#include "SidebarRight/Views/qk-info-footer-view-controller.h"
#include "SidebarRight/Views/qk-info-view-controller.h"
#include "SidebarRight/Views/vq-listed-view.h"
#include "support/fixture-library.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace infotest {

// The document list's confirm actions as a window's extra target sees them.
class RecordingList : public QObject, public platform::CommandTarget
{
public:
    // Accepts the two confirm commands alone, so a sender that asks first leaves nothing else in
    // received.
    bool handlesCommand(const QString &command) const override
    {
        return command == u"doConfirm:" || command == u"doConfirmAndPaid:";
    }
    void performCommand(const QString &command, QObject *) override { received.append(command); }
    QStringList received;
};

// A library made by the creation code, filled by the fixture generator, and the info panel
// alone in a window.
class InfoPanelFixture : public importtest::LibraryFixture
{
protected:
    void SetUp() override
    {
        importtest::LibraryFixture::SetUp();
        fixturelib::FixtureRecipe recipe;
        recipe.documents = 12;
        contents = fixturelib::generateFixtureLibrary(*library->mainContext(), recipe);
        // The generator resets the context it fills; opened again, the library holds its
        // records (the settings record among them) as a user's library does.
        reopen();
        // Fetched after reopen(), so the pointer belongs to the library that is now open.
        settings = library->settingsShare();
        ASSERT_TRUE(settings);
        window.resize(340, 700);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        panel = new QKInfoViewController(library);
        layout->addWidget(panel->view());
        platform::SupplementalTargets::of(&window)->addObject(&list);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override
    {
        panel->release();
        // Carries out pending deleteLater() calls now, before the base class takes down the
        // library.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        importtest::LibraryFixture::TearDown();
    }

    // A fixture document made an open receipt.
    std::shared_ptr<DocumentSchema> openReceipt(int index = 0)
    {
        // The index has to lie within documentUids; the recipe asks for 12 documents.
        auto document = vqGetRecord<DocumentSchema>(library->mainContext().get(),
                                                    contents.documentUids.at(index));
        // Without a doctype and with both flags off, the footer can offer confirm or finalize,
        // depending on the safety mode.
        document->setDoctype(std::nullopt);
        document->setConfirmed(false);
        document->setBusy(false);
        vqSaveAndHandleError(*library->mainContext());
        return document;
    }
    void show(const std::shared_ptr<DocumentSchema> &document)
    {
        // QVariant stores exactly the type it is given, so the pointer is converted to
        // ManagedObjectPtr first.
        panel->setRepresentedObject(QVariant::fromValue(platform::ManagedObjectPtr(document)));
        settle();
    }
    static void settle()
    {
        // The second pass gives events queued during the first a chance to run.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    void post(const QString &name, const QVariantMap &userInfo = {})
    {
        platform::NotificationCenter::defaultCenter().post(name, nullptr, userInfo);
        settle();
    }
    QStringList fieldClasses() const
    {
        QStringList names;
        for (VqViewControllerBase *field : panel->listedView()->viewControllers())
            names.append(QString::fromLatin1(field->metaObject()->className()));
        return names;
    }
    // Gives the first field in panel order that is a T or derived from it, or nullptr if there is
    // none. T needs Q_OBJECT for qobject_cast.
    template<class T>
    T *field() const
    {
        for (VqViewControllerBase *candidate : panel->listedView()->viewControllers()) {
            if (auto *found = qobject_cast<T *>(candidate))
                return found;
        }
        return nullptr;
    }
    QKInfoFooterView *footer() const { return panel->footerViewController()->hostingView(); }

    fixturelib::FixtureContents contents;
    std::shared_ptr<SettingsSchema> settings;
    QWidget window;
    QKInfoViewController *panel = nullptr;
    RecordingList list;
};

} // namespace infotest
