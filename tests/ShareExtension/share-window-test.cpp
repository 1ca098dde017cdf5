// The compose sheet driven by keys, as a user drives it, in this process; the stand-in
// "folvara" on PATH records the package it was started with.
#include "Platform/Archive/property-list.h"
#include "ShareExtension/share-view-controller.h"
#include "support/test-environment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class ShareWindow : public ::testing::Test
{
protected:
    ShareWindow() : root(testenv::makeTempFolder(QStringLiteral("sheet")))
    {
        const QString bin = root + QStringLiteral("/bin");
        QDir().mkpath(bin);
        QFile app(bin + QStringLiteral("/folvara"));
        app.open(QIODevice::WriteOnly);
        app.write("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + QFile::encodeName(root) + "/opened'\n");
        // Closing writes the buffered script out before a sheet can start it.
        app.close();
        app.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin) + ":/usr/bin:/bin");
        pdf = root + QStringLiteral("/invoice.pdf");
        QFile file(pdf);
        file.open(QIODevice::WriteOnly);
        file.write("%PDF-1.4\n%%EOF\n");
    }
    ~ShareWindow() override { qputenv("PATH", oldPath); }

    // The packages in the cache, made by any sheet of this process.
    static QStringList packages()
    {
        QStringList found;
        // The cache is shared by the tests of one process and may hold packages of earlier ones. A
        // test therefore compares the list before and after instead of expecting it to be empty.
        QDirIterator it(QDir::homePath() + QStringLiteral("/.cache"),
                        {QStringLiteral("*.folvara-package")}, QDir::Dirs,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found.append(it.next());
        return found;
    }

    QString root;
    QString pdf;
    QByteArray oldPath;
};

// One item of one attachment for each argument, as the program makes them.
QList<ShareExtensionItem> itemsFor(const QStringList &arguments, const QString &folder)
{
    QList<ShareExtensionItem> items;
    for (const QString &argument : arguments)
        items.append(ShareExtensionItem {{ShareItemProvider::fromArgument(argument, folder)}});
    return items;
}

} // namespace

TEST_F(ShareWindow, CtrlReturnPostsTheTypedNote)
{
    ShareExtensionContext context(itemsFor({pdf}, root));
    ShareViewController sheet(&context);
    // Both spies are connected before the sheet is loaded and shown, so no signal can slip past
    // them.
    QSignalSpy ended(&context, &ShareExtensionContext::ended);
    QSignalSpy finished(&sheet, &ShareViewController::packageFinished);
    sheet.viewDidLoad();
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Folvara"));
    EXPECT_TRUE(sheet.findChild<QLabel *>(QStringLiteral("attachments"))
                    ->text()
                    .contains(QStringLiteral("invoice.pdf")));

    auto *note = sheet.findChild<QPlainTextEdit *>(QStringLiteral("note"));
    ASSERT_TRUE(note);
    // The user can type at once, without a click into the note first.
    EXPECT_TRUE(note->hasFocus());
    QTest::keyClicks(note, QStringLiteral("Taxes 2024"));
    // A plain Return is a new line of the note, not a post.
    QTest::keyClick(note, Qt::Key_Return);
    QTest::keyClicks(note, QStringLiteral("second line"));
    // Neither the typing nor the plain Return has ended the request.
    EXPECT_TRUE(ended.isEmpty());
    QTest::keyClick(note, Qt::Key_Return, Qt::ControlModifier);
    // wait() counts only signals that arrive while it runs. One emitted during the key press
    // itself is found by the second check, once the ten seconds have passed.
    ASSERT_TRUE(ended.wait(10000) || !ended.isEmpty());
    EXPECT_EQ(ended.first().first().toInt(), int(ShareExtensionContext::Outcome::handedOver));
    ASSERT_EQ(finished.size(), 1);
    const QString package = finished.first().first().toString();
    QFile info(package + QStringLiteral("/Info.plist"));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    // The line break typed with Return reaches the package as part of the note.
    EXPECT_EQ(platform::propertyListFromData(info.readAll()).toMap().value(QStringLiteral("note")),
              QStringLiteral("Taxes 2024\nsecond line"));
    EXPECT_TRUE(QFile::exists(package + QStringLiteral("/Files/invoice.pdf")));
    // The mask covers the read, write and execute flags of group and others in Qt's hexadecimal
    // layout, such as 0x0040 for reading by the group. The folder around the package must be open
    // to its owner alone.
    EXPECT_EQ(QFileInfo(QFileInfo(package).absolutePath()).permissions() & 0x0077, 0);
}

TEST_F(ShareWindow, EscapeAndClosingCancelWithoutAPackage)
{
    const QStringList before = packages();
    // Each way of cancelling gets a context and a sheet of its own, since an ended one cannot show
    // a second ending.
    for (const bool byEscape : {true, false}) {
        ShareExtensionContext context(itemsFor({pdf}, root));
        ShareViewController sheet(&context);
        QSignalSpy ended(&context, &ShareExtensionContext::ended);
        sheet.viewDidLoad();
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        QTest::keyClicks(sheet.findChild<QPlainTextEdit *>(), QStringLiteral("never mind"));
        if (byEscape)
            QTest::keyClick(&sheet, Qt::Key_Escape);
        else
            sheet.close();
        // Checked without running the event loop first: cancelling must report its end before the
        // key press or close() returns.
        ASSERT_EQ(ended.size(), 1) << byEscape;
        EXPECT_EQ(ended.first().first().toInt(), int(ShareExtensionContext::Outcome::cancelled));
        // A second cancel or a late post changes nothing.
        sheet.didSelectPost();
        sheet.didSelectCancel();
        // Gives a post that was queued rather than run at once the time to show itself.
        QTest::qWait(50);
        EXPECT_EQ(ended.size(), 1);
    }
    EXPECT_EQ(packages(), before);
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/opened")));
}

TEST_F(ShareWindow, EverythingShowsAtTheSmallestSize)
{
    ShareExtensionContext context(itemsFor(
        {pdf, QStringLiteral("https://example.com/a-rather-long-address/of/a/bill")}, root));
    ShareViewController sheet(&context);
    sheet.viewDidLoad();
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // Two attachments, one of them a long address, make this the tight case for the layout.
    sheet.resize(sheet.minimumSize());
    // Lets the event loop carry out the new layout before positions are read.
    QTest::qWait(20);
    const QRect inside = sheet.rect();
    const QList<QWidget *> parts {sheet.findChild<QLabel *>(QStringLiteral("attachments")),
                                  sheet.findChild<QPlainTextEdit *>(QStringLiteral("note")),
                                  sheet.findChild<QPushButton *>(QStringLiteral("post")),
                                  sheet.findChild<QPushButton *>(QStringLiteral("cancel"))};
    for (QWidget *part : parts) {
        ASSERT_TRUE(part);
        EXPECT_TRUE(part->isVisible());
        // A part may sit inside nested widgets, so its corner is translated into the sheet's
        // coordinates before the comparison.
        const QRect at(part->mapTo(&sheet, QPoint(0, 0)), part->size());
        EXPECT_TRUE(inside.contains(at)) << part->metaObject()->className();
        // Lying inside the sheet is not enough: a part squeezed below its minimum hint would have
        // its content cut off.
        EXPECT_GE(part->width(), part->minimumSizeHint().width())
            << part->metaObject()->className();
        EXPECT_GE(part->height(), part->minimumSizeHint().height())
            << part->metaObject()->className();
    }
    // The note keeps room for about three lines; with a font 16 pixels high that means at least 48
    // pixels.
    EXPECT_GE(sheet.findChild<QPlainTextEdit *>()->height(), 3 * sheet.fontMetrics().height());
}

// Writes the sheet's pictures where scripts/screenshots asks for them; nothing otherwise.
TEST_F(ShareWindow, Screenshots)
{
    const QString out = qEnvironmentVariable("FOLVARA_SCREENSHOT_DIR");
    if (out.isEmpty())
        GTEST_SKIP() << "only for scripts/screenshots";
    ShareExtensionContext context(
        itemsFor({pdf, QStringLiteral("https://example.com/bill/2024-03")}, root));
    ShareViewController sheet(&context);
    sheet.viewDidLoad();
    sheet.setContentText(QStringLiteral("Hotel Adler, two nights in March"));
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // The sizes are read before the loop changes anything, so the first picture has the size the
    // sheet opened with.
    const QList<std::pair<QString, QSize>> sizes {
        {QStringLiteral("share-window"), sheet.size()},
        {QStringLiteral("share-window-smallest"), sheet.minimumSize()},
        {QStringLiteral("share-window-large"), QSize(900, 600)}};
    for (const auto &[name, size] : sizes) {
        sheet.resize(size);
        QTest::qWait(100);
        // Makes share-window.png and its two companions. Saving does not create folders, so the
        // target folder must exist already.
        EXPECT_TRUE(sheet.grab().save(out + u'/' + name + QStringLiteral(".png")));
    }
}
