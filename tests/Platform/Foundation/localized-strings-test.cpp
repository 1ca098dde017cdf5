/*
 * Checks how LocalizedStrings chooses a table for a locale and how it answers a key: from the
 * locale's language, then from English, and finally with the key itself. The objects are built
 * from a resource folder and a locale; a small test folder covers the rules, and the last test
 * reads the application's own tables.
 */
#include "Platform/Foundation/localized-strings.h"

#include <gtest/gtest.h>

using platform::LocalizedStrings;

namespace {

// The ":/" prefix names Qt resources, so the test tables have to be linked into the test program.
const QString folder = QStringLiteral(":/test-strings");

TEST(LocalizedStrings, LanguageComesFromTheLocaleWithEnglishLast)
{
    struct Case
    {
        QLocale locale;
        const char *language;
    };
    // Germany and Austria both lead to "de": the language decides, not the country.
    const Case cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), "de"},
        {QLocale(QLocale::German, QLocale::Austria), "de"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "en"},
        {QLocale(QLocale::Italian, QLocale::Italy), "en"},
        {QLocale::c(), "en"},
        // The French table is no JSON object, so it is skipped.
        {QLocale(QLocale::French, QLocale::France), "en"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LocalizedStrings(folder, c.locale).language(), QString::fromLatin1(c.language))
            << c.locale.name().toStdString();
}

TEST(LocalizedStrings, LookupFallsBackToEnglishAndThenToTheKey)
{
    const LocalizedStrings german(folder, QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(german.localizedString(QStringLiteral("greeting")), QStringLiteral("Hallo"));
    EXPECT_EQ(german.localizedString(QStringLiteral("only.english")),
              QStringLiteral("Only in English"));
    EXPECT_EQ(german.localizedString(QStringLiteral("nowhere.at.all")),
              QStringLiteral("nowhere.at.all"));
    // localizedString cannot tell a missing key from a text equal to its key; find can.
    EXPECT_FALSE(german.find(QStringLiteral("nowhere.at.all")));
    // Entries that are not texts are ignored.
    EXPECT_FALSE(german.find(QStringLiteral("not.text")));

    const LocalizedStrings english(folder, QLocale::c());
    EXPECT_EQ(english.localizedString(QStringLiteral("greeting")), QStringLiteral("Hello"));
    EXPECT_EQ(english.localizedString(QStringLiteral("pattern")), QStringLiteral("pattern"));
}

TEST(LocalizedStrings, FolderWithoutTablesAnswersKeys)
{
    const LocalizedStrings none(QStringLiteral(":/no-such-folder"), QLocale::c());
    // With no table loaded, not even English, the language stays empty.
    EXPECT_TRUE(none.language().isEmpty());
    EXPECT_EQ(none.localizedString(QStringLiteral("g.general")), QStringLiteral("g.general"));
}

TEST(LocalizedStrings, ApplicationTablesAreCompiledIn)
{
    // Depends on the shipped wording, so changing the g.general text means changing it here too.
    const LocalizedStrings german(QStringLiteral(":/Localization"),
                                  QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(german.language(), QStringLiteral("de"));
    EXPECT_EQ(german.localizedString(QStringLiteral("g.general")), QStringLiteral("Allgemein"));
    const LocalizedStrings english(QStringLiteral(":/Localization"), QLocale::c());
    EXPECT_EQ(english.localizedString(QStringLiteral("g.general")), QStringLiteral("General"));
}

} // namespace
