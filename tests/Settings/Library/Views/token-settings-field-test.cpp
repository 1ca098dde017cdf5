/*
 * Drives the template editing widgets with synthetic mouse, key, drag and clipboard events and
 * compares what they show with what the settings record stores. The fixture opens a library and
 * hands its settings to a field through bindTemplate, or the library itself to a whole page. Edits
 * then run from the widget into the settings, and the helpers turn both sides into short texts
 * that can be compared. A window has to be exposed before events are sent to it, which is why the
 * tests that click or type first show their widgets and wait.
 */
#include "Database/Schema/settings-schema.h"
#include "Library/library-test-support.h"
#include "Platform/Store/managed-object-context.h"
#include "Settings/Library/Token/qk-token.h"
#include "Settings/Library/Token/template-archive.h"
#include "Settings/Library/Views/qk-settings-reference.h"
#include "Settings/Library/Views/qk-token-settings-field.h"
#include "Settings/Library/Views/templates-settings-view.h"
#include "Settings/Library/settings-export.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Quotes literal text and prints a token as title:key, with /option added when one is set, so the
// text "-" becomes '-' and a date token with the iso option becomes Date:date/iso. An element that
// is not a string has to hold a QKTokenPtr, because a failed QVariant conversion yields a null
// pointer, which is then dereferenced.
QStringList describe(const QVariantList &elements)
{
    QStringList result;
    for (const QVariant &element : elements) {
        if (element.typeId() == QMetaType::QString) {
            result.append(QStringLiteral("'") + element.toString() + QStringLiteral("'"));
            continue;
        }
        const auto token = element.value<QKTokenPtr>();
        result.append(token->title() + QLatin1Char(':') + token->key()
                      + (token->option() ? QLatin1Char('/') + *token->option() : QString()));
    }
    return result;
}

// Reads the template back from the settings record and not from a widget, so a match proves that
// the edit was written. A value that does not unserialize to a list comes out as an empty list.
QVariantList storedTemplate(const SettingsSchema &settings, QStringView key)
{
    return vqFolvaraDataUnserialize(settings.value(key).toString()).toList();
}

// Wraps a newly made token in a QVariant, the form in which template lists hold it. Leaving out
// the option gives a token with none, which describe prints without a slash.
QVariant token(QKToken::Kind kind, const char *title, const char *key,
               std::optional<QString> option = {})
{
    return QVariant::fromValue(QKToken::make(kind, QString::fromLatin1(title),
                                             QString::fromLatin1(key), std::move(option)));
}

// Drops `data` on the field's text as a drag from another widget would.
void drop(QKTokenSettingsField &field, QMimeData *data, const QPoint &at)
{
    // The order matters: Qt widgets decide in the enter and move events whether they take a drag,
    // and the drop ends it. The events go to the viewport, so `at` is in its coordinates.
    // sendEvent delivers synchronously, which lets the events live on the stack, and `data` stays
    // owned by the caller.
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(field.viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(field.viewport(), &move);
    QDropEvent dropped(at, Qt::CopyAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(field.viewport(), &dropped);
}

// Gives null both when no popup is open and when the open popup is not a QMenu, so one check
// covers either case.
QMenu *openMenu()
{
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

class TemplateFields : public ::testing::Test
{
protected:
    // Empties the export template, so that what a test later finds there comes from its own edits.
    TemplateFields()
    {
        library = shell.openReady(libtest::makeLibraryFolder());
        settings = SettingsSchema::vqSingleton(*library->mainContext());
        settings->setSTemplateExport(QString());
    }

    // Members are destroyed in reverse order: the settings record goes first, then the library it
    // was taken from, and the shell that opened the library last.
    libtest::Shell shell;
    std::shared_ptr<QKFolvaraLibrary> library;
    std::shared_ptr<SettingsSchema> settings;
};

TEST_F(TemplateFields, APaletteTokenDroppedInStoresACopyAndItsMenuChoosesTheOption)
{
    QKTokenSettingsReadOnlyField palette;
    palette.setObjectValue(QKSettingsExport::paletteElements());
    QKTokenSettingsField field;
    field.bindTemplate(settings, QStringLiteral("sTemplateExport"));
    field.resize(400, 40);
    field.show();
    palette.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));

    // The third chip of the palette is "Date".
    std::unique_ptr<QMimeData> data(palette.dragDataForToken(2));
    // Chips are counted without the separators between them, while the palette's list includes
    // these. Chip 2 is therefore list element 4, the index used at the end of this test.
    ASSERT_TRUE(data && data->hasFormat(QStringLiteral("QKTokenInfo")));
    drop(field, data.get(), QPoint(10, 10));
    EXPECT_EQ(describe(storedTemplate(*settings, u"sTemplateExport")),
              QStringList {QStringLiteral("Date:date")});
    // Thirteen tokens with twelve separators between them make 25 elements, so the drag took
    // nothing out of the palette.
    EXPECT_EQ(describe(palette.objectValue()).size(), 25);

    // A click on the chip opens its options; "Year" is stored and shown.
    QTest::mouseClick(field.viewport(), Qt::LeftButton, {}, field.tokenRect(0).center());
    // The popup is looked up right after the click, so the field has to open its menu without
    // blocking in the mouse event.
    QMenu *menu = openMenu();
    ASSERT_TRUE(menu);
    QAction *year = nullptr;
    // Compares only the start of the text, because a sample value follows the option's name. If
    // nothing matches, `year` stays null and the test stops before using it.
    for (QAction *item : menu->actions())
        if (item->text().startsWith(QStringLiteral("Year: ")))
            year = item;
    ASSERT_TRUE(year);
    // trigger() runs the action without a click on the menu, so the popup is closed by hand
    // afterwards and does not remain the active one.
    year->trigger();
    menu->close();
    EXPECT_EQ(describe(storedTemplate(*settings, u"sTemplateExport")),
              QStringList {QStringLiteral("Date:date/year")});
    const auto shown = field.objectValue().first().value<QKTokenPtr>();
    EXPECT_TRUE(shown->displayString().startsWith(QStringLiteral("Date (Year: ")));
    // The palette's token kept no option: the dropped one was a copy.
    EXPECT_FALSE(palette.objectValue().at(4).value<QKTokenPtr>()->option());
}

TEST_F(TemplateFields, TypedTextStaysLiteralAndKeysWorkOnChips)
{
    QKTokenSettingsField field;
    field.bindTemplate(settings, QStringLiteral("sTemplateExport"));
    // The three elements cover a token with an option, literal text and a token without an option.
    field.setObjectValue({token(QKToken::Kind::date, "Date", "date", QStringLiteral("iso")),
                          QStringLiteral("-"), token(QKToken::Kind::plain, "Contact", "contact")});
    field.resize(400, 40);
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    field.setFocus();
    // Puts the caret behind the Contact chip. The typed text then becomes an element of its own at
    // the end and does not join the "-" before the chip.
    QTest::keyClick(&field, Qt::Key_End);
    QTest::keyClicks(&field, QStringLiteral(" Invoice"));
    // The stored list holds the elements set above as well as the typed one, so an edit writes the
    // whole template.
    EXPECT_EQ(describe(storedTemplate(*settings, u"sTemplateExport")),
              (QStringList {"Date:date/iso", "'-'", "Contact:contact", "' Invoice'"}));

    // Backspace takes the text letter by letter, then the chip as one.
    for (int n = 0; n < 8; ++n)
        QTest::keyClick(&field, Qt::Key_Backspace);
    // " Invoice" has eight characters with its leading space, and the loop removed exactly those.
    // This ninth press meets the chip and deletes it whole.
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(describe(field.objectValue()), (QStringList {"Date:date/iso", "'-'"}));
    // Left over "-" and the caret sits after the date chip: the Menu key opens its options.
    QTest::keyClick(&field, Qt::Key_Left);
    QTest::keyClick(&field, Qt::Key_Menu);
    QMenu *menu = openMenu();
    ASSERT_TRUE(menu);
    // The entries are checkable, and the one matching the token's current option carries the mark.
    EXPECT_EQ(menu->actions().size(), 8);
    EXPECT_TRUE(menu->actions().first()->isChecked()); // "iso"
    menu->close();
    // Return inserts nothing.
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(describe(field.objectValue()), (QStringList {"Date:date/iso", "'-'"}));
}

TEST_F(TemplateFields, ATokenWithoutOptionsOpensNoMenu)
{
    QKTokenSettingsField field;
    // Neither kind offers options, so a click at the centre of either chip has to leave the
    // application without a popup.
    field.setObjectValue({token(QKToken::Kind::plain, "Contact", "contact"),
                          token(QKToken::Kind::tags, "Tags", "tags")});
    field.resize(300, 40);
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    for (int chip : {0, 1}) {
        QTest::mouseClick(field.viewport(), Qt::LeftButton, {}, field.tokenRect(chip).center());
        EXPECT_FALSE(openMenu()) << chip;
    }
}

TEST_F(TemplateFields, CopyAndPasteBetweenFieldsGivesEqualIndependentTokens)
{
    QKTokenSettingsField from;
    QKTokenSettingsField to;
    // The mix shows that copying keeps the option, the spaces around the slash and the order of
    // the elements.
    from.setObjectValue({token(QKToken::Kind::uid, "Unique ID", "uid", QStringLiteral("short")),
                         QStringLiteral(" / "), token(QKToken::Kind::plain, "Title", "title")});
    from.show();
    to.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&to));
    from.setFocus();
    QTest::keyClick(&from, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&from, Qt::Key_C, Qt::ControlModifier);
    to.setFocus();
    QTest::keyClick(&to, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(describe(to.objectValue()), describe(from.objectValue()));
    // Compares the shared pointers and not the tokens' contents. Together with the check above, it
    // shows that pasting builds new tokens with equal contents.
    EXPECT_NE(to.objectValue().first().value<QKTokenPtr>(),
              from.objectValue().first().value<QKTokenPtr>());
    // Plain text from elsewhere stays text.
    auto *plain = new QMimeData;
    // The text equals the title of a token copied earlier, yet it has to arrive as quoted literal
    // text and not turn into that token.
    plain->setText(QStringLiteral("Title"));
    // The clipboard takes ownership of the mime data, which is why it is created with a plain new
    // and not deleted here.
    QApplication::clipboard()->setMimeData(plain);
    // With everything selected the paste replaces the earlier elements. Otherwise the expected
    // list could not consist of the one text.
    to.selectAll();
    QTest::keyClick(&to, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(describe(to.objectValue()), QStringList {QStringLiteral("'Title'")});
}

TEST_F(TemplateFields, EachResetStoresItsDefaultAndThePreviewShowsSamples)
{
    TemplatesSettingsView page(library);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // Pairs each settings key with the described form of its default. The same key also finds the
    // page's reset button and field.
    const std::pair<const char *, QStringList> defaults[] = {
        {"sTemplateExport",
         {"Date:date/iso", "'-'", "Contact:contact", "'-'", "Unique ID:uid/short"}},
        {"sTemplatePDFTopLeft", {"Reference:name"}},
        {"sTemplatePDFTopRight", {"Date:date/iso"}},
        {"sTemplatePDFBottomLeft", {"Title:title"}},
        {"sTemplatePDFBottomRight", {"Amount:gross"}},
        {"sTemplateBankReason", {"Title:title"}},
    };
    for (const auto &[key, expected] : defaults) {
        const QString name = QString::fromLatin1(key);
        // Clearing the value first means that the default found afterwards was written by the
        // button and was not there already.
        settings->setValue(name, QString());
        QTest::mouseClick(page.resetFor(name), Qt::LeftButton);
        EXPECT_EQ(describe(storedTemplate(*settings, name)), expected) << key;
        EXPECT_EQ(describe(page.fieldFor(name)->objectValue()), expected) << key;
    }
    // The previews show sample values of the templates just reset: the Reference token appears as
    // 123 and the date token with the iso option as today's date.
    EXPECT_EQ(page.previewFor(QStringLiteral("sTemplatePDFTopLeft"))->text(),
              QStringLiteral("123"));
    EXPECT_EQ(page.previewFor(QStringLiteral("sTemplatePDFTopRight"))->text(),
              QDate::currentDate().toString(Qt::ISODate));
}

TEST_F(TemplateFields, TheReferencePaletteAndItsResetAlsoFromAWorker)
{
    QKSettingsReference reference(library);
    reference.view()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(reference.view()));
    // The palette is one list of two tokens with a space between them, while the default template
    // checked below holds the counter alone.
    EXPECT_EQ(describe(reference.referenceSamples()->objectValue()),
              (QStringList {"Counter:counter", "' '", "Current Date:today"}));

    const QStringList counterOnly {QStringLiteral("Counter:counter")};
    settings->setSTemplateReference(QString());
    QTest::mouseClick(reference.resetButton(), Qt::LeftButton);
    EXPECT_EQ(describe(storedTemplate(*settings, u"sTemplateReference")), counterOnly);
    EXPECT_EQ(describe(reference.templateField()->objectValue()), counterOnly);

    settings->setSTemplateReference(QString());
    // The template is cleared and saved before the worker starts, so the counter found at the end
    // comes from the reset on the worker.
    library->mainContext()->save();
    // The main thread must keep handling events while the worker runs, because the worker's save
    // needs it. qWaitFor does that, whereas a blocking wait on the thread would leave both waiting
    // for each other. The lambda holds `reference` by reference, so the page has to outlive the
    // thread.
    std::unique_ptr<QThread> worker(QThread::create([&] { reference.doReset(); }));
    worker->start();
    // The worker's child context saves into the main context, which the main thread serves.
    ASSERT_TRUE(QTest::qWaitFor([&] { return worker->isFinished(); }));
    EXPECT_EQ(describe(storedTemplate(*settings, u"sTemplateReference")), counterOnly);
}

} // namespace
