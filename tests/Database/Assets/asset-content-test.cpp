/*
 * Checks how asset descriptions are made from bytes or from a file, and how the two record types
 * pass through JSON. Content built from bytes in memory serves as the reference for content built
 * from a file. The JSON part first compares exact text and round trips, then damages one key at a
 * time and expects an error with a matching code.
 */
#include "Database/Assets/asset-content.h"
#include "Database/Assets/asset-info.h"
#include "Libs/Extensions/checksum-text.h"
#include "Libs/Extensions/json-error.h"
#include "Libs/Extensions/json-reader.h"
#include "Libs/Extensions/json-value.h"
#include "Libs/Extensions/json-writer.h"
#include "Platform/Files/file-error.h"
#include "support/test-environment.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

TEST(AssetContent, DescribesDataWithDefaults)
{
    // Without a name or type the name stays empty and the type falls back to the general binary
    // one; size and checksum come from the bytes alone.
    const AssetContent bare = assetContentForData("abc");
    EXPECT_EQ(bare.size, 3);
    EXPECT_EQ(bare.type, QStringLiteral("application/octet-stream"));
    EXPECT_EQ(bare.name, QString());
    EXPECT_EQ(bare.checksum, dataChecksumText("abc"));
    const AssetContent named
        = assetContentForData("abc", QStringLiteral("a.pdf"), QStringLiteral("application/pdf"));
    EXPECT_EQ(named.name, QStringLiteral("a.pdf"));
    EXPECT_EQ(named.type, QStringLiteral("application/pdf"));
}

TEST(AssetContent, DescribesAFileByItsNameContentAndSize)
{
    const QString path
        = testenv::makeTempFolder(QStringLiteral("content")) + QStringLiteral("/scan.pdf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4\n%%EOF\n");
    // Closing flushes QFile's buffer, so all 15 bytes are on disk before the content is read back.
    file.close();
    const AssetContent content = assetContentForFile(QUrl::fromLocalFile(path));
    EXPECT_EQ(content,
              assetContentForData("%PDF-1.4\n%%EOF\n", QStringLiteral("scan.pdf"),
                                  QStringLiteral("application/pdf")));
    // A file that cannot be read is an exception, not an empty description.
    EXPECT_THROW(assetContentForFile(QUrl::fromLocalFile(path + QStringLiteral(".missing"))),
                 platform::FileError);
}

TEST(AssetRecords, JSONFormsUseTheFieldNamesAndRequireEveryKey)
{
    const AssetInfo info {.clientId = QStringLiteral("c"),
                          .index = 7,
                          .size = 9,
                          .type = QStringLiteral("t"),
                          .checksum = QStringLiteral("k"),
                          .name = QStringLiteral("n")};
    // The whole text is compared, so a renamed key, a changed key order or a number written as a
    // string fails here.
    EXPECT_EQ(vqJSONString(assetInfoJson(info)),
              QStringLiteral(
                  R"({"checksum":"k","clientId":"c","index":7,"name":"n","size":9,"type":"t"})"));
    EXPECT_EQ(assetInfoFromJson(vqJSONParse(vqJSONData(assetInfoJson(info)))), info);

    const AssetContent content {.size = 9,
                                .type = QStringLiteral("t"),
                                .name = QStringLiteral("n"),
                                .checksum = QStringLiteral("k")};
    QVariantMap json = assetContentJson(content);
    // A key the record does not know must be ignored on reading, not refused.
    json.insert(QStringLiteral("other"), true);
    json.insert(QStringLiteral("size"), qint64(9)); // as read from text
    EXPECT_EQ(assetContentFromJson(json), content);

    // Each row spoils one key of an otherwise good record. Numbers are not converted: the text "9"
    // and the boolean true are both refused as a size, and a JSON null is no substitute for a
    // string.
    const struct
    {
        QString key;
        QVariant value; // invalid: left out
        VqJSONError::Code code;
    } defects[] = {
        {QStringLiteral("size"), QVariant(), VqJSONError::Code::keyNotFound},
        {QStringLiteral("size"), QStringLiteral("9"), VqJSONError::Code::typeMismatch},
        {QStringLiteral("size"), true, VqJSONError::Code::typeMismatch},
        {QStringLiteral("name"), qint64(1), VqJSONError::Code::typeMismatch},
        {QStringLiteral("checksum"), vqJSONNull(), VqJSONError::Code::typeMismatch},
    };
    for (const auto &defect : defects) {
        QVariantMap broken = assetContentJson(content);
        if (defect.value.isValid())
            broken.insert(defect.key, defect.value);
        else
            broken.remove(defect.key);
        try {
            assetContentFromJson(broken);
            // Records the failure without leaving the loop, so the remaining rows still run.
            ADD_FAILURE() << "accepted " << defect.key.toStdString();
        } catch (const VqJSONError &error) {
            EXPECT_EQ(error.code(), defect.code) << defect.key.toStdString();
        }
    }
}

} // namespace
