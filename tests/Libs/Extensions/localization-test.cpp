/*
 * Tests text lookup by key, number formatting under the default locale, and the completeness of
 * the JSON text tables. The first tests call vqLocalized and vqLocalizedFormat and expect English
 * texts. The table test works on the source tree instead: it finds resources and src relative to
 * FOLVARA_FIXTURES_DIR, checks German against English, then searches the sources for literal keys
 * and looks each dotted one up in the English table.
 */
#include "Libs/Extensions/localization.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

TEST(Localization, MissingKeysAnswerTheKeyOrTheFallback)
{
    EXPECT_EQ(vqLocalized(QStringLiteral("no.such.key")), QStringLiteral("no.such.key"));
    EXPECT_EQ(vqLocalized(QStringLiteral("no.such.key"), QStringLiteral("Fallback")),
              QStringLiteral("Fallback"));
    EXPECT_EQ(vqLocalized(QStringLiteral("g.general")), QStringLiteral("General"));
    // A fallback is used only for a key without a text, so passing one must not hide the text that
    // exists.
    EXPECT_EQ(vqLocalized(QStringLiteral("g.general"), QStringLiteral("Fallback")),
              QStringLiteral("General"));
}

class LocalizationFormat : public testing::Test
{
protected:
    // The default QLocale belongs to the whole process, so a German default left behind would
    // change number texts in later tests.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_F(LocalizationFormat, NumbersFollowTheUsersLocale)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(vqLocalizedFormat(QStringLiteral("%.2f km"), {12.5}), QStringLiteral("12,50 km"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(vqLocalizedFormat(QStringLiteral("%.2f km"), {12.5}), QStringLiteral("12.50 km"));
    EXPECT_EQ(vqLocalizedFormat(QStringLiteral("%d entries failed to import."), {3}),
              QStringLiteral("3 entries failed to import."));
}

} // namespace

// The program's own tables: every key the sources ask for by name has an English text (a key
// such as "duplicate.title" would otherwise stand in an alert as it is), and every English text
// has a German one. Keys written as English text are their own English text.
TEST(LocalizationTables, EveryKeyTheSourcesNameHasItsTexts)
{
    const QDir root(QStringLiteral(FOLVARA_FIXTURES_DIR "/../.."));
    const auto table = [&](const char *name) {
        QFile file(root.filePath(
            QStringLiteral("resources/Localization/%1.json").arg(QString::fromLatin1(name))));
        // An ASSERT cannot be used here, because it returns without a value and this lambda
        // returns an object. A file that fails to open gives an empty object, which stops the test
        // below for English and reports each key for German.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        return QJsonDocument::fromJson(file.readAll()).object();
    };
    const QJsonObject english = table("en");
    const QJsonObject german = table("de");
    ASSERT_FALSE(english.isEmpty());
    for (auto it = english.begin(); it != english.end(); ++it)
        EXPECT_TRUE(german.contains(it.key())) << "no German text for " << it.key().toStdString();

    // Captures the literal passed as first argument, also when it stands on the line after the
    // parenthesis. Keys built at run time or held in a variable do not match and are not checked.
    const QRegularExpression call(
        QStringLiteral(R"re(vqLocalized(?:Format)?\(\s*QStringLiteral\("((?:[^"\\]|\\.)+)"\))re"));
    // A key in the form of a name: words joined by dots, no spaces.
    const QRegularExpression keyForm(
        QStringLiteral(R"re(^[A-Za-z_][A-Za-z0-9_]*(\.[A-Za-z0-9_]+)+$)re"));
    QDirIterator files(root.filePath(QStringLiteral("src")),
                       {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    int named = 0;
    while (files.hasNext()) {
        QFile source(files.next());
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(source.readAll());
        for (const QRegularExpressionMatch &match : call.globalMatch(text)) {
            const QString key = match.captured(1);
            // "g.general" has the dotted form and goes on; "%d entries failed to import." contains
            // spaces and is skipped.
            if (!keyForm.match(key).hasMatch())
                continue;
            ++named;
            EXPECT_TRUE(english.contains(key))
                << "no English text for " << key.toStdString() << " in "
                << root.relativeFilePath(source.fileName()).toStdString();
        }
    }
    // Without this lower bound the test would pass when the folder is wrong or the pattern matches
    // nothing. It counts calls, so a key used twice counts twice.
    EXPECT_GT(named, 100);
}
