/*
 * Tests the file names that documents get on export. A template of literal text and tokens, stored
 * in the library's settings, is evaluated against the document and cleaned into a name without its
 * ending, the torso; adding ".pdf" gives the promised name. Naming a batch makes its names unique,
 * and the outcome is remembered across documents until the next batch, so the order of these calls
 * matters.
 */
#include "Cocoa/qeb-log-capture.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Libs/Extensions/uid.h"
#include "Settings/Library/Token/default-templates.h"
#include "Settings/Library/Token/qk-token.h"
#include "Settings/Library/Token/template-archive.h"
#include "support/library-database.h"
#include "support/log-capture.h"

#include <gtest/gtest.h>

namespace {

// Makes a template element that is replaced by the document's value for the given key.
QVariant plain(const char *key)
{
    return QVariant::fromValue(
        QKToken::make(QKToken::Kind::plain, QStringLiteral("T"), QString::fromLatin1(key)));
}

class PromisedNamesTest : public ::testing::Test
{
protected:
    PromisedNamesTest() : settings(SettingsSchema::vqSingleton(*database.main()))
    {
        // The title alone is the starting template; tests that need another one replace it before
        // asking for a name.
        useTemplate({plain("title")});
    }

    void useTemplate(const QVariantList &elements)
    {
        // The template is kept in serialized form, so each test also passes through reading it
        // back.
        settings->setSTemplateExport(vqFolvaraDataSerialize(elements));
    }

    std::shared_ptr<DocumentSchema> document(const QString &title,
                                             const QString &reference = QString())
    {
        // The reference goes in under "name" and is left out when empty, so that the attribute
        // stays unset.
        QVariantMap values {{QStringLiteral("title"), title}};
        if (!reference.isEmpty())
            values.insert(QStringLiteral("name"), reference);
        return std::dynamic_pointer_cast<DocumentSchema>(
            database.insert(QStringLiteral("DocumentSchema"), vqUUID(), values));
    }

    // Declared before the settings because their initializer already uses this database's main
    // context.
    dbtest::LibraryDatabase database;
    std::shared_ptr<SettingsSchema> settings;
};

} // namespace

TEST_F(PromisedNamesTest, TheDefaultTemplateNamesAStoredDocument)
{
    // Through the record's own keys: its day, its contact's title and the end of its uid.
    settings->setSTemplateExport(defaultExportFileNameTemplate());
    const QString uid = QStringLiteral("3f0b6kq9a1c2d3e4f5g6h7j8k0");
    database.insert(QStringLiteral("ContactSchema"), QStringLiteral("acme"),
                    {{QStringLiteral("title"), QStringLiteral("ACME")}});
    const auto document = std::dynamic_pointer_cast<DocumentSchema>(
        database.insert(QStringLiteral("DocumentSchema"), uid,
                        {{QStringLiteral("title"), QStringLiteral("Office chair")},
                         {QStringLiteral("contact"), QStringLiteral("acme")},
                         {QStringLiteral("date"), QDateTime(QDate(2025, 1, 31), QTime(18, 5))}}));
    // The day is written year first and the time of 18:05 dropped, then come the contact's title
    // and the last six characters of the uid, h7j8k0.
    EXPECT_EQ(document->promisedFileNameTorso(), QStringLiteral("2025-01-31-ACME-h7j8k0"));
    EXPECT_EQ(document->promisedFileName(), QStringLiteral("2025-01-31-ACME-h7j8k0.pdf"));

    // Tags by their titles, sorted; the key is the record's own.
    for (const QString &title : {QStringLiteral("travel"), QStringLiteral("food")}) {
        // Inserted as travel, then food, so the expected "food travel" can only come from sorting.
        database.insert(QStringLiteral("TagSchema"), title, {{QStringLiteral("title"), title}});
        document->vqAddTagUID(title, true);
    }
    useTemplate({plain("title"), QStringLiteral(" "),
                 QVariant::fromValue(QKToken::make(QKToken::Kind::tags, QStringLiteral("Tags"),
                                                   QStringLiteral("vqTags")))});
    EXPECT_EQ(document->promisedFileNameTorso(), QStringLiteral("Office chair food travel"));
    EXPECT_EQ(document->value(u"promisedFileName"), QStringLiteral("Office chair food travel.pdf"));
}

TEST_F(PromisedNamesTest, NamesOfABatchAreUniqueInOrder)
{
    const auto a = document(QStringLiteral("Invoice"));
    const auto b = document(QStringLiteral("Invoice"));
    const auto c = document(QStringLiteral("Invoice"));
    // The first document keeps its plain name and each later clash gets the next number, in the
    // order of the list.
    EXPECT_EQ(DocumentSchema::uniquePromisedFileNames({a, b, c}, false),
              (QStringList {"Invoice.pdf", "Invoice 1.pdf", "Invoice 2.pdf"}));
    // The same document twice is two files of the batch.
    EXPECT_EQ(DocumentSchema::uniquePromisedFileNames({a, a}, false),
              (QStringList {"Invoice.pdf", "Invoice 1.pdf"}));
    // Names that differ only in letter case would be one file on a case-blind disk.
    const auto lower = document(QStringLiteral("invoice"));
    // The second name clashes when letter case is ignored but keeps its own spelling, and the
    // third goes on to 2 because 1 is already taken.
    EXPECT_EQ(DocumentSchema::uniquePromisedFileNames({a, lower, b}, false),
              (QStringList {"Invoice.pdf", "invoice 1.pdf", "Invoice 2.pdf"}));
}

TEST_F(PromisedNamesTest, FolderPartsStayUnlessLeftOut)
{
    useTemplate({plain("name"), QStringLiteral("/"), plain("title")});
    const auto a = document(QStringLiteral("Invoice"), QStringLiteral("2024"));
    const auto b = document(QStringLiteral("Invoice"), QStringLiteral("2023"));
    // The folder is part of the comparison: the same file name in 2024 and in 2023 is no clash and
    // gets no number.
    EXPECT_EQ(DocumentSchema::uniquePromisedFileNames({a, b}, false),
              (QStringList {"2024/Invoice.pdf", "2023/Invoice.pdf"}));
    // Without the folders both documents are Invoice.pdf, so the second one is numbered.
    EXPECT_EQ(DocumentSchema::uniquePromisedFileNames({a, b}, true),
              (QStringList {"Invoice.pdf", "Invoice 1.pdf"}));
}

TEST_F(PromisedNamesTest, ARunDecidesThePromisedNamesUntilTheNext)
{
    const auto a = document(QStringLiteral("Invoice"));
    const auto b = document(QStringLiteral("Invoice"));
    const auto other = document(QStringLiteral("Receipt"));
    // Called for its effect alone: the names it hands out are what promisedFileName() answers
    // afterwards.
    DocumentSchema::uniquePromisedFileNames({a, b}, false);
    EXPECT_EQ(b->promisedFileName(), QStringLiteral("Invoice 1.pdf"));
    EXPECT_EQ(other->promisedFileName(), QStringLiteral("Receipt.pdf"));
    // A new run replaces the remembered names even for documents it does not contain, so b falls
    // back to its unnumbered name.
    DocumentSchema::uniquePromisedFileNames({other}, false);
    EXPECT_EQ(b->promisedFileName(), QStringLiteral("Invoice.pdf"));
}

TEST_F(PromisedNamesTest, TorsoFallsBackAndLosesItsPdfEnding)
{
    // The ending is recognized in any letter case and taken off the torso, so the full name does
    // not become "Scan.PDF.pdf".
    const auto invoice = document(QStringLiteral("Scan.PDF"));
    EXPECT_EQ(invoice->promisedFileNameTorso(), QStringLiteral("Scan"));
    EXPECT_EQ(invoice->promisedFileName(), QStringLiteral("Scan.pdf"));

    const auto untitled = document(QString());
    EXPECT_EQ(untitled->promisedFileNameTorso(), QStringLiteral("folvara-export"));
    // Nothing would be left of the name but its ending.
    EXPECT_EQ(document(QStringLiteral(".pdf"))->promisedFileNameTorso(),
              QStringLiteral("folvara-export"));

    // A missing template and one that cannot be read lead to the same fallback, although the
    // document has a usable title.
    for (const std::optional<QString> &text :
         {std::optional<QString>(), std::optional(QStringLiteral("garbage"))}) {
        settings->setSTemplateExport(text);
        EXPECT_EQ(invoice->promisedFileNameTorso(), QStringLiteral("folvara-export"));
    }
}

TEST_F(PromisedNamesTest, TorsoNeverLeavesTheTargetFolder)
{
    // Slashes of the template make folders, while those inside a value become dashes, so the title
    // is one part. A part of nothing but dots turns into dashes: the leading ".." does, and so
    // does "...pdf", which is ".." once its ending is off.
    useTemplate({QStringLiteral("../"), plain("title"), QStringLiteral("/...pdf")});
    EXPECT_EQ(document(QStringLiteral("../../etc/passwd"))->promisedFileNameTorso(),
              QStringLiteral("--/..-..-etc-passwd/--"));
    // The leading slash is dropped, as it would otherwise make the path absolute.
    useTemplate({QStringLiteral("/"), plain("title")});
    EXPECT_EQ(document(QStringLiteral(".."))->promisedFileNameTorso(), QStringLiteral("--"));
}

TEST_F(PromisedNamesTest, AKeyTheDocumentLacksGivesTheFallbackAndOneFatalLine)
{
    useTemplate({plain("counter")});
    const auto invoice = document(QStringLiteral("Invoice"));
    QebLogCapture log;
    // Evaluated directly first: a key the document lacks voids the whole result instead of leaving
    // a gap in the name.
    EXPECT_EQ(QKToken::stringForObject(invoice->evaluatedObject(), QVariantList {plain("counter")}),
              std::nullopt);
    // Counted before the torso is asked for, because that evaluates the same template once more.
    EXPECT_EQ(log.containing(QStringLiteral("counter")).size(), 1);
    EXPECT_EQ(invoice->promisedFileNameTorso(), QStringLiteral("folvara-export"));
}
