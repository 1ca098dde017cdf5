#pragma once

#include "../../Import/import-test-support.h"
#include "Database/CoreData/context-helpers.h"
#include "Database/CoreData/qk-private-managed-object-context.h"
#include "Database/Pasteboard/pasteboard-helper.h"
#include "Database/Schema/document-schema.h"
#include "Import/qk-import-operation.h"
#include "Libs/Extensions/notification-names.h"
#include "Platform/Foundation/notification-center.h"

#include <QMimeData>

namespace pasteboardtest {

// A PDF of its own for each number: the fixture's text PDF with a trailing comment.
inline QByteArray pdf(int number)
{
    return testenv::fixtureBytes(QStringLiteral("pdf/text.pdf")) + QByteArray("\n%copy ")
        + QByteArray::number(number) + '\n';
}

// A library opened as the application opens it, with documents made in its main context and
// the "select this source-list node" notifications recorded.
class PasteboardFixture : public importtest::LibraryFixture
{
protected:
    void SetUp() override
    {
        importtest::LibraryFixture::SetUp();
        token = platform::NotificationCenter::defaultCenter().addObserver(
            NotificationName::vqShouldSelectTreeNode, nullptr, {},
            [this](const platform::Notification &note) {
                selectedNodes.append(note.userInfo.value(NotificationName::objectKey).toString());
            });
    }
    void TearDown() override
    {
        platform::NotificationCenter::defaultCenter().removeObserver(token);
        importtest::LibraryFixture::TearDown();
    }

    // A saved document with a PDF of its own, made on a private context as the import makes
    // them (files are never stored from the main thread); answered from the main context.
    static std::shared_ptr<DocumentSchema> addDocument(QKFolvaraLibrary &lib, const QString &title,
                                                       const QString &gross, int pdfNumber)
    {
        const auto main = lib.mainContext();
        const auto moc = vqCreatePrivateContext(main);
        std::optional<QString> uid;
        moc->performAndWait([&] {
            std::shared_ptr<DocumentSchema> document = DocumentSchema::vqNewDocument(*moc);
            document->setTitle(title);
            document->setGross(platform::Decimal::fromString(gross));
            document->setCurrencyCode(QStringLiteral("EUR"));
            document->vqSetAssetData(pdf(pdfNumber), title, QStringLiteral("application/pdf"));
            uid = document->uid();
        });
        moc->vqSaveToParent();
        vqSaveAndHandleError(*main);
        return vqGetRecord<DocumentSchema>(main.get(), uid);
    }

    // The import operations waiting in a suspended queue, in order.
    std::vector<std::shared_ptr<QKImportOperation>> queuedImports()
    {
        std::vector<std::shared_ptr<QKImportOperation>> result;
        for (const auto &operation : module().importQueue().operations()) {
            if (auto import = std::dynamic_pointer_cast<QKImportOperation>(operation))
                result.push_back(import);
        }
        return result;
    }
    void holdImports() { module().importQueue().setSuspended(true); }
    void releaseImports()
    {
        module().importQueue().setSuspended(false);
        waitForQueue();
    }

    QStringList selectedNodes;
    platform::NotificationCenter::ObserverToken token;
};

} // namespace pasteboardtest
