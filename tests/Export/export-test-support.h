/*
 * Builds the ground for export tests: a fresh library with its exporter, documents with stored PDF
 * or source files, and file names taken from titles. ExportLibrary installs the name template
 * globally and clears it when it goes, so with two alive at once the first to go would take the
 * template from the other. A test checks that the library opened, picks the outputs, adds
 * documents and hands them to the exporter.
 */
#pragma once

#include "Database/Assets/asset-store.h"
#include "Database/CoreData/qk-private-managed-object-context.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/file-name-template.h"
#include "Database/Schema/local-schema.h"
#include "Export/qk-export.h"
#include "Library/library-test-support.h"
#include "Libs/Extensions/uid.h"
#include "Platform/PDF/pdf-document.h"
#include "Platform/Store/fetch-request.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <atomic>
#include <thread>

namespace exporttest {

// Export file names from the document's title, so a test chooses each promised name.
class TitleFileNames final : public FileNameTemplate
{
public:
    // The second argument is ignored. A variant that holds no record and a record with an empty
    // title both give no name.
    std::optional<QString> filePath(const QVariant &object,
                                    const std::optional<QString> &) const override
    {
        const auto record = object.value<platform::ManagedObjectPtr>();
        const QString title = record ? record->value(u"title").toString() : QString();
        return title.isEmpty() ? std::nullopt : std::optional<QString>(title);
    }
};

// PDF bytes of `count` blank pages of `box`.
inline QByteArray pdfOfPages(int count, const QRectF &box = QRectF(0, 0, 300, 400))
{
    platform::PDFDocument document;
    for (int i = 0; i < count; ++i)
        document.insertPage(
            std::make_shared<platform::PDFPage>(platform::PDFPageContent::blank(box)), i);
    // A failed write yields empty bytes rather than an error.
    return document.dataRepresentation().value_or(QByteArray());
}

// The constructor lets a test list just the leading parts, such as title, values and pdf.
// originalType is not among its parameters and has to be set afterwards if the source file is no
// PNG.
struct DocumentSpec
{
    DocumentSpec(QString title, QVariantMap values = {}, std::optional<QByteArray> pdf = {},
                 std::optional<QByteArray> original = {})
        : title(std::move(title)), values(std::move(values)), pdf(std::move(pdf)),
          original(std::move(original))
    { }

    QString title;
    QVariantMap values;
    std::optional<QByteArray> pdf;
    std::optional<QByteArray> original; // the imported source file
    QString originalType = QStringLiteral("image/png");
};

// A library made and opened by our own code, with its exporter, and documents made as an
// import makes them: on a private context off the main thread, their files stored.
class ExportLibrary
{
public:
    ExportLibrary() : folder(libtest::makeLibraryFolder())
    {
        fileNameTemplate().set(std::make_shared<TitleFileNames>());
        // The exporter is built on whatever comes back here, so a test has to check library for
        // null before it uses the fixture.
        library = shell.openReady(folder);
        exporter = std::make_shared<QKExport>(library);
    }
    ~ExportLibrary() { fileNameTemplate().set(nullptr); }

    std::shared_ptr<LocalSchema> local() const { return library->settingsLocal(); }

    QKExport::Documents addDocuments(const QList<DocumentSpec> &specs)
    {
        // The uids are fixed before the worker starts, since by them the main thread finds the
        // records again afterwards.
        QStringList uids;
        for (qsizetype i = 0; i < specs.size(); ++i)
            uids.append(vqUUID());
        std::atomic<bool> done = false;
        std::thread worker([&] {
            const auto moc = vqCreatePrivateContext(library->mainContext());
            moc->performAndWait([&] {
                for (qsizetype i = 0; i < specs.size(); ++i) {
                    const DocumentSpec &spec = specs.at(i);
                    const auto record = std::dynamic_pointer_cast<DocumentSchema>(
                        moc->insertNewObject(u"DocumentSchema"));
                    record->setValue(u"uid", uids.at(i));
                    record->setValue(u"title", spec.title);
                    // Runs after uid and title are set, so a value under one of those keys wins.
                    for (auto it = spec.values.begin(); it != spec.values.end(); ++it)
                        record->setValue(it.key(), it.value());
                    if (spec.pdf)
                        record->vqSetAssetData(*spec.pdf, QStringLiteral("scan"),
                                               QStringLiteral("application/pdf"));
                    if (spec.original)
                        record->setAssetOriginal(vqAssetStoreInLibrary(
                            *library, *spec.original, QStringLiteral("source"), spec.originalType,
                            std::nullopt));
                }
            });
            moc->vqSaveToParent();
            done = true;
        });
        // Serves the main thread while the worker saves. The join must come before the return,
        // because the worker uses specs, uids and done by reference.
        dbtest::waitOnMainThread([&] { return done.load(); });
        worker.join();
        QKExport::Documents documents;
        const auto main = library->mainContext();
        // The worker's records belong to its private context, so they are fetched anew in the main
        // one. The result keeps the order of specs, with null where a record is not found.
        for (const QString &uid : std::as_const(uids)) {
            platform::FetchRequest request(QStringLiteral("DocumentSchema"));
            request.setPredicate(platform::Predicate::fromFormat(u"uid == %@", {uid}));
            const auto records = main->fetch(request);
            documents.push_back(records.empty()
                                    ? nullptr
                                    : std::dynamic_pointer_cast<DocumentSchema>(records.front()));
        }
        return documents;
    }

    // Only this output on; the rest off.
    void chooseOnly(const QStringList &outputs)
    {
        const auto settings = local();
        settings->setLExportPDF(outputs.contains("pdf"));
        settings->setLExportOriginal(outputs.contains("original"));
        settings->setLExportXLS(outputs.contains("xlsx"));
        settings->setLExportCSV(outputs.contains("csv"));
        settings->setLExportJSON(outputs.contains("json"));
        settings->setLExportDATEV(outputs.contains("datev"));
    }

    // Members are destroyed in reverse order, so exporter and library are let go before the shell
    // that opened the library.
    libtest::Shell shell;
    QString folder;
    std::shared_ptr<QKFolvaraLibrary> library;
    std::shared_ptr<QKExport> exporter;
};

// The files below a folder, as relative paths, sorted.
inline QStringList filesBelow(const QString &folder)
{
    QStringList found;
    // Folders are not listed, so an empty one leaves no trace here.
    QDirIterator walk(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (walk.hasNext())
        found.append(QDir(folder).relativeFilePath(walk.next()));
    found.sort();
    return found;
}

} // namespace exporttest
