/*
 * Checks how texts are looked up in a strings table and how a walk over a widget tree writes the
 * results back. Strings builds a real table on disk, and its instance in a test supplies the
 * lookups for single texts, for a tree of widgets and for a binding's null placeholder. The walk
 * is started once on the root, and the expectations then read the widgets it changed or left
 * alone.
 */
#include "Libs/UI/Views/ui-localize.h"
#include "Libs/UI/localize-text.h"
#include "Platform/AppKit/binding-adaptor.h"
#include "support/library-database.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// A strings table of its own, so that the test decides what is translated.
struct Strings
{
    Strings()
    {
        // The base name matches the locale given to LocalizedStrings below, which is how this
        // table is picked from the folder.
        QFile file(folder.filePath(QStringLiteral("en.json")));
        file.open(QIODevice::WriteOnly);
        file.write(R"({
            "Save...": "Sichern...",
            "Open": "Öffnen",
            "Delete": "Löschen",
            "Tip": "Hinweis",
            "field.title": "Titel",
            "Sample": "Beispiel",
            "None": "Keiner",
            "Amount": "Betrag"
        })");
        // Closing flushes the buffered JSON, so the whole table is on disk before the strings
        // object is built on the folder.
        file.close();
        strings = std::make_unique<platform::LocalizedStrings>(folder.path(),
                                                               QLocale(QStringLiteral("en")));
    }
    // Declared before strings, so it is destroyed after it: the directory is not removed while the
    // strings object still exists.
    QTemporaryDir folder;
    std::unique_ptr<platform::LocalizedStrings> strings;
};

} // namespace

TEST(Localize, TextsAndEllipses)
{
    Strings s;
    struct Case
    {
        const char *text;
        const char *shown;
    };
    const Case cases[] = {
        {"Save...", "Sichern…"}, // translated: the ellipsis character
        {"Print...", "Print..."}, // untranslated: exactly as written
        {"Open", "Öffnen"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vqLocalize(QString::fromUtf8(c.text), *s.strings), QString::fromUtf8(c.shown))
            << c.text;
    // vqLocalize falls back to the text it was given, which hides a miss; this form reports the
    // miss as nullopt.
    EXPECT_EQ(vqLocalizedString(QStringLiteral("Print..."), *s.strings), std::nullopt);
}

TEST(Localize, WalkTranslatesTheTreeWithTheIdentifierFirst)
{
    Strings s;
    QWidget root;
    root.setToolTip(QStringLiteral("Tip"));
    auto *button = new QPushButton(QStringLiteral("Save..."), &root);
    // "Open" has an entry in the table, yet an icon-only button keeps its text as it was. Its
    // tooltip is still translated.
    auto *imageOnly = new QToolButton(&root);
    imageOnly->setToolButtonStyle(Qt::ToolButtonIconOnly);
    imageOnly->setText(QStringLiteral("Open"));
    imageOnly->setToolTip(QStringLiteral("Tip"));
    // Both the object name and the text have entries here. The name wins, so the result is "Titel"
    // and not "Beispiel".
    auto *identified = new QLineEdit(QStringLiteral("Sample"), &root);
    identified->setObjectName(QStringLiteral("field.title"));
    auto *plain = new QLineEdit(QStringLiteral("Sample"), &root);
    // This name has no entry, so the lookup falls back to the text and "Sample" becomes
    // "Beispiel".
    plain->setObjectName(QStringLiteral("untranslatedIdentifier"));
    plain->setPlaceholderText(QStringLiteral("Amount"));
    auto *popup = new QComboBox(&root);
    popup->addItems({QStringLiteral("Open"), QStringLiteral("Delete")});
    auto *menuButton = new QPushButton(QStringLiteral("Open"), &root);
    // The menu hangs below a button that is itself a child of root, so the walk has to reach its
    // title and actions as well.
    auto *menu = new QMenu(QStringLiteral("Delete"), menuButton);
    menu->addAction(QStringLiteral("Save..."));
    menuButton->setMenu(menu);

    vqLocalizeObject(&root, *s.strings);

    EXPECT_EQ(root.toolTip(), QStringLiteral("Hinweis"));
    EXPECT_EQ(button->text(), QStringLiteral("Sichern…"));
    EXPECT_EQ(imageOnly->text(), QStringLiteral("Open"));
    EXPECT_EQ(imageOnly->toolTip(), QStringLiteral("Hinweis"));
    EXPECT_EQ(identified->text(), QStringLiteral("Titel"));
    EXPECT_EQ(plain->text(), QStringLiteral("Beispiel"));
    EXPECT_EQ(plain->placeholderText(), QStringLiteral("Betrag"));
    EXPECT_EQ(popup->itemText(0), QStringLiteral("Öffnen"));
    EXPECT_EQ(popup->itemText(1), QStringLiteral("Löschen"));
    EXPECT_EQ(menuButton->text(), QStringLiteral("Öffnen"));
    EXPECT_EQ(menu->title(), QStringLiteral("Löschen"));
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Sichern…"));
}

TEST(Localize, BindingPlaceholdersAreTranslatedAndBoundOnce)
{
    Strings s;
    dbtest::LibraryDatabase database;
    const auto document
        = database.insert(QStringLiteral("DocumentSchema"), QStringLiteral("doc-1"));
    QLineEdit withPlaceholder;
    platform::BindingOptions options;
    options.nullPlaceholder = QStringLiteral("None");
    auto *binding = platform::BindingAdaptor::bind(&withPlaceholder, document,
                                                   QStringLiteral("reference"), options);
    QLineEdit withoutTexts;
    auto *plainBinding
        = platform::BindingAdaptor::bind(&withoutTexts, document, QStringLiteral("reference"));

    vqLocalizeObject(&withPlaceholder, *s.strings);
    vqLocalizeObject(&withoutTexts, *s.strings);

    // One rebind puts the translated option in force. The binding without a placeholder has
    // nothing to translate and must stay at zero rebinds.
    EXPECT_EQ(binding->rebindCount(), 1);
    EXPECT_EQ(binding->options().nullPlaceholder, QStringLiteral("Keiner"));
    EXPECT_EQ(withPlaceholder.placeholderText(), QStringLiteral("Keiner"));
    EXPECT_EQ(plainBinding->rebindCount(), 0);
}
