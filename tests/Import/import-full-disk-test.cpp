#include "Import/import-error.h"
#include "Import/import-test-support.h"
#include "support/full-disk.h"
#include "support/test-environment.h"

#include <QFile>

using namespace importtest;

namespace {

class ImportFullDisk : public LibraryFixture
{
};

} // namespace

// A file whose copy the library cannot write, be it the document's PDF or the source it was
// made from: the file is reported as failed, no document is left without its file, and the
// source stays where it was although the batch moves its sources away.
TEST_F(ImportFullDisk, AFileThatCannotBeStoredFailsAndItsSourceStays)
{
    // Larger than the room left; what else the import writes is smaller.
    constexpr qint64 room = 1 << 20;
    const QByteArray padding = "\n<!--" + QByteArray(2 * room, ' ') + "-->\n";
    QByteArray pdf = testenv::fixtureBytes(QStringLiteral("pdf/text.pdf"));
    pdf.append("\n%" + QByteArray(2 * room, ' ') + "\n");
    QByteArray xml = testenv::fixtureBytes(QStringLiteral("einvoice/EN16931_Einfach.ubl.xml"));
    xml.append(padding);
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"Receipt.pdf", pdf}, // the document's own PDF
        {"Invoice.xml", xml}, // the source of a PDF made from it
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        const QString source
            = writeFile(files + QStringLiteral("/in/") + QLatin1String(each.name), each.bytes);
        auto session = std::make_shared<QKImportSession>();
        session->setDeleteAfterImport(true);
        {
            FullDisk full(room);
            if (!full.available())
                GTEST_SKIP() << "the file size limit cannot be set here";
            importAndWait({QUrl::fromLocalFile(source)}, session);
        }
        EXPECT_EQ(session->importCount(), 0);
        EXPECT_EQ(session->errorMessages(),
                  QStringList {QLatin1String(each.name) + QStringLiteral(": ")
                               + ImportError::englishText(ImportError::Code::assetNotStored)});
        EXPECT_TRUE(documents().empty());
        // Past the moment at which an imported source goes.
        QTest::qWait(2500);
        EXPECT_EQ(testenv::fileBytes(source), each.bytes);
    }

    // With room again the same file imports.
    const QString source = files + QStringLiteral("/in/Receipt.pdf");
    importAndWait({QUrl::fromLocalFile(source)}, std::make_shared<QKImportSession>());
    ASSERT_EQ(documents().size(), 1u);
    EXPECT_TRUE(documents().front()->asset());
}
