/*
 * Turns a list of documents into files: tables, JSON, DATEV, PDFs and stored originals, placed
 * loose, in a folder or in a ZIP. showExportDialog leads through the dialog and the save panel to
 * exportPositions, which reads the library's local settings, picks an output folder and runs the
 * chosen writers into it. CSV and XLSX rows share one path: rowPlan fixes the column ids and the
 * sign, and forEachRow reads each document with them. Results gather in an Outcome of written URLs
 * and failures. The library is held weakly, so its absence has to be handled wherever it is used.
 */
#include "Export/qk-export.h"

#include "Cocoa/qk-transformers.h"
#include "Database/Schema/category-schema.h"
#include "Database/Schema/contact-schema.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/local-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Export/DATEV/qk-export-datev.h"
#include "Export/columns-config-export-helper.h"
#include "Export/columns-config-view-model.h"
#include "Export/csv-export.h"
#include "Export/export-file-write.h"
#include "Export/export-user-interface.h"
#include "Export/json-export.h"
#include "Export/pdf-export.h"
#include "Export/xlsx-export.h"
#include "Library/library-errors.h"
#include "Library/qk-folvara-library.h"
#include "Libs/Extensions/alerts.h"
#include "Libs/Extensions/files.h"
#include "Libs/Extensions/localization.h"
#include "Libs/Extensions/uid.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Archive/archive-error.h"
#include "Platform/Archive/zip-writer.h"
#include "Platform/Files/file-reveal.h"
#include "Platform/Files/trash.h"
#include "Platform/QebKit/qeb-file-manager.h"
#include "Platform/Store/record-prefetch.h"
#include "Settings/Library/Token/qk-token.h"
#include "Settings/Library/Token/template-archive.h"

#include <QCollator>
#include <QFileInfo>
#include <QSet>
#include <QTimer>

namespace {

using Documents = QKExport::Documents;

bool isTextId(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

// Keeps the saved order; entries that do not parse as a column are dropped along with the hidden
// ones.
QList<ColumnConfig> visibleColumns(const QVariantList &columns)
{
    QList<ColumnConfig> visible;
    for (const QVariant &entry : columns) {
        const std::optional<ColumnConfig> column = ColumnConfig::fromDictionary(entry);
        if (column && !column->hidden)
            visible.append(*column);
    }
    return visible;
}

// The setting holds a serialized token template, which is evaluated against the document. A
// missing library, a value that is no string, a template that does not unserialize and a token
// without a result all end as an empty text, which the drawing takes as no text in that corner.
QString cornerText(const std::shared_ptr<SettingsSchema> &settings, QStringView key,
                   const DocumentSchema &document)
{
    if (!settings)
        return QString();
    const QVariant stored = settings->value(key);
    if (stored.typeId() != QMetaType::QString)
        return QString();
    const QVariant templateValue = vqFolvaraDataUnserialize(stored.toString());
    if (!templateValue.isValid())
        return QString();
    return QKToken::stringForObject(document.evaluatedObject(), templateValue).value_or(QString());
}

// Null when the document's library is not a QKFolvaraLibrary; cornerText accepts that and yields
// empty texts.
std::shared_ptr<SettingsSchema> sharedSettingsOf(const DocumentSchema &document)
{
    const auto library = std::dynamic_pointer_cast<QKFolvaraLibrary>(document.vqLibrary());
    return library ? library->settingsShare() : nullptr;
}

// The documents as the drawn PDF takes them: stored PDF bytes (the placeholder page where
// asked) and the corner texts of the document's own library.
QList<DrawnPDFDocument> drawnDocuments(const Documents &documents, bool numbers,
                                       bool createPlaceholder)
{
    QList<DrawnPDFDocument> drawn;
    std::optional<QByteArray> placeholder;
    for (const auto &document : documents) {
        DrawnPDFDocument entry;
        entry.pdf = document->vqAssetData();
        if (!entry.pdf && createPlaceholder) {
            // Loaded when the first document without a PDF turns up, then reused for later ones,
            // so an export where each document has its PDF does not touch the resource.
            if (!placeholder)
                placeholder = placeholderPDFData();
            entry.pdf = placeholder;
        }
        if (numbers) {
            const auto settings = sharedSettingsOf(*document);
            entry.topLeft = cornerText(settings, u"sTemplatePDFTopLeft", *document);
            entry.topRight = cornerText(settings, u"sTemplatePDFTopRight", *document);
            entry.bottomLeft = cornerText(settings, u"sTemplatePDFBottomLeft", *document);
            entry.bottomRight = cornerText(settings, u"sTemplatePDFBottomRight", *document);
        }
        // A document still without a PDF is added as well; it simply contributes no pages when
        // drawn.
        drawn.append(entry);
    }
    return drawn;
}

// Joins as a local path rather than as URL text, so characters such as '#' or '?' in a document
// name stay part of the file name. The name may itself hold slashes, as in "2024/a.pdf".
QUrl childUrl(const QUrl &folder, const QString &name)
{
    return QUrl::fromLocalFile(folder.toLocalFile() + QLatin1Char('/') + name);
}

// A failure the user is told of, kept in the outcome.
void tellUser(QKExport::Outcome &outcome, const QString &message)
{
    // Recorded as well as shown: a failure entry also decides, at the end of exportPositions,
    // whether a ZIP is still made.
    outcome.failures.append(message);
    vqShowErrorAlert(message);
}

} // namespace

// The weak reference means an exporter does not keep its library alive; each use has to lock it
// and cope with null.
QKExport::QKExport(std::weak_ptr<QKFolvaraLibrary> library) : m_library(std::move(library)) { }

// Null once the library is gone, so callers test the result before reading a setting.
std::shared_ptr<LocalSchema> QKExport::settings() const
{
    const auto library = m_library.lock();
    return library ? library->settingsLocal() : nullptr;
}

// The saved list counts only as a whole: if it is empty or one entry is not a dictionary, the
// library's default columns replace all of it. Without a library the result is empty, which makes
// rowPlan give none.
QVariantList QKExport::exportColumns() const
{
    if (const auto local = settings()) {
        if (const auto saved = savedColumnList(local->vqExportColumns());
            saved && !saved->isEmpty()) {
            const bool allDictionaries
                = std::all_of(saved->cbegin(), saved->cend(), [](const QVariant &v) {
                      return v.typeId() == QMetaType::QVariantMap;
                  });
            if (allDictionaries)
                return *saved;
        }
    }
    const auto library = m_library.lock();
    if (!library)
        return {};
    return columnDictionaries(defaultColumnsOfLibrary(*library));
}

// Reads the settings once so that a whole export uses the same columns and sign, even if they are
// changed in between. None means no rows can be made: the library is gone or there are no columns.
// A plan with an empty id list is still a plan, for instance when each column is hidden.
std::optional<QKExport::RowPlan> QKExport::rowPlan() const
{
    const auto local = settings();
    if (!local)
        return std::nullopt;
    const QVariantList columns = exportColumns();
    if (columns.isEmpty())
        return std::nullopt;
    RowPlan plan;
    plan.sign = local->lExportSign();
    for (const QVariant &entry : columns) {
        const QVariantMap column = entry.toMap();
        if (column.value(QStringLiteral("hidden")).toBool())
            continue;
        const QVariant id = column.value(QStringLiteral("id"));
        // The reader looks values up by id, so a column without a text id gets no place in the
        // row.
        if (isTextId(id))
            plan.ids.append(id.toString());
    }
    return plan;
}

// Values keep their types here, dates included; columnValues turns dates into text for its own
// callers.
QVariantList QKExport::rowFor(const DocumentSchema &document, const RowPlan &plan,
                              const ColumnsConfigExportHelper::Reader &reader)
{
    return reader.values(document, plan.sign);
}

std::optional<QVariantList> QKExport::columnValues(const DocumentSchema &document) const
{
    // Builds plan and reader anew for a single document; forEachRow does this once for a whole
    // list and is the one to use there.
    const std::optional<RowPlan> plan = rowPlan();
    if (!plan)
        return std::nullopt;
    const ColumnsConfigExportHelper::Reader reader(
        plan->ids, ColumnsConfigExportHelper::taxRatesOfLibraryOf(document),
        document.defaultCurrencyCode());
    QVariantList row = rowFor(document, *plan, reader);
    for (QVariant &value : row) {
        if (value.typeId() == QMetaType::QDateTime) {
            const QString text = QKShortDateTransformer::stringFromDate(value.toDateTime());
            // A date without a short text becomes an invalid value, not an empty string, so it
            // reads as no value.
            value = text.isEmpty() ? QVariant() : QVariant(text);
        }
    }
    return row;
}

// Follows the same column list as rowPlan and skips hidden columns by the same test, so a change
// to that test belongs in both places.
QStringList QKExport::columnTitles() const
{
    QStringList titles;
    for (const QVariant &entry : exportColumns()) {
        const QVariantMap column = entry.toMap();
        if (column.value(QStringLiteral("hidden")).toBool())
            continue;
        const QVariant title = column.value(QStringLiteral("title"));
        if (title.typeId() == QMetaType::QString)
            titles.append(title.toString());
    }
    return titles;
}

QString QKExport::defaultExportName() const
{
    const auto library = m_library.lock();
    // The name of the last export comes first; exportPositions stores it there on each run.
    // Otherwise the library's file name is used: "Books.lib" gives "Books" plus the localized "
    // Export".
    if (const auto local = settings();
        local && local->lExportFileName() && !local->lExportFileName()->isEmpty())
        return *local->lExportFileName();
    QString base = QStringLiteral("Folvara");
    if (library) {
        if (const auto url = library->fileURL())
            base = QFileInfo(url->toLocalFile()).completeBaseName();
    }
    return base + vqLocalized(QStringLiteral(" Export"));
}

// Sorts the allowed types into file extensions and a folder flag for the panel. For example
// {"zip", "com.pkware.zip-archive"} gives the one extension "zip" and no folders, while
// {"public.folder"} gives no extension and folders allowed. Without an interface or library
// nothing is shown and `completion` is not called.
void QKExport::showSavePanel(QObject *window, const QStringList &allowedTypes,
                             std::function<void(const QUrl &)> completion) const
{
    const auto ui = exportUserInterface().get();
    if (!ui || !m_library.lock())
        return;
    QStringList extensions;
    bool folders = false;
    for (const QString &type : allowedTypes) {
        if (type == QStringLiteral("public.folder"))
            folders = true;
        else if (type == QStringLiteral("com.pkware.zip-archive") || type == QStringLiteral("zip"))
            extensions.append(QStringLiteral("zip"));
        else if (!type.contains(QLatin1Char('.')))
            extensions.append(type);
    }
    // Both spellings of the ZIP type map to "zip", which would otherwise be offered twice.
    extensions.removeDuplicates();
    ui->showSavePanel(window, extensions, folders, defaultExportName(),
                      [completion = std::move(completion)](const QUrl &url) {
                          // An invalid URL ends the export here without a message.
                          if (url.isValid() && completion)
                              completion(url);
                      });
}

// Returns true at once in each case, even when no dialog can be shown; the export itself runs
// later from the callbacks, so the result says nothing about its success.
bool QKExport::showExportDialog(const Documents &documents, QObject *window)
{
    const auto ui = exportUserInterface().get();
    const auto library = m_library.lock();
    if (!ui || !library)
        return true;
    // The callbacks hold the exporter weakly and stop quietly if it is gone when they run. This
    // needs the exporter to be owned by a shared_ptr; otherwise the weak pointer is empty from the
    // start.
    const std::weak_ptr<QKExport> weakSelf = weak_from_this();
    // Becomes null if the window is destroyed while the dialog is open, so the save panel is not
    // handed a dangling parent.
    QPointer<QObject> sheetParent(window);
    ui->showExportDialog(library, window, [weakSelf, documents, sheetParent](bool exportChosen) {
        if (!exportChosen)
            return;
        // A zero timer runs from the event loop, after the dialog's callback has returned, so the
        // save panel does not open from inside it.
        QTimer::singleShot(0, [weakSelf, documents, sheetParent] {
            const auto self = weakSelf.lock();
            const auto local = self ? self->settings() : nullptr;
            if (!local)
                return;
            // Read after the dialog has ended, so choices made there take effect. The value is
            // then carried along to exportPositions, which keeps the written form in step with the
            // type the panel offered.
            const bool zip = local->lExportZIP();
            const QStringList types = zip
                ? QStringList {QStringLiteral("zip"), QStringLiteral("com.pkware.zip-archive")}
                : QStringList {QStringLiteral("public.folder")};
            self->showSavePanel(sheetParent.data(), types,
                                [weakSelf, documents, zip](const QUrl &url) {
                                    QTimer::singleShot(0, [weakSelf, documents, zip, url] {
                                        if (const auto exporter = weakSelf.lock())
                                            exporter->exportPositions(documents, url, zip);
                                    });
                                });
        });
    });
    return true;
}

// Gathers the rows in memory because a workbook sheet takes them as a list; without a plan the
// list is empty.
QList<QVariantList> QKExport::rowsFor(const Documents &documents) const
{
    QList<QVariantList> rows;
    rows.reserve(qsizetype(documents.size()));
    forEachRow(documents, [&](const QVariantList &row) { rows.append(row); });
    return rows;
}

// Calls `take` once per document, in order, or not at all when there is no plan or no document.
// Rates and currency come from the first document, so the documents of one call should belong to
// one library.
void QKExport::forEachRow(const Documents &documents,
                          const std::function<void(const QVariantList &)> &take) const
{
    const std::optional<RowPlan> plan = rowPlan();
    if (!plan || documents.empty())
        return;
    // The rates and currency of the library whose documents these are, read once for the whole
    // export.
    const QList<platform::Decimal> rates
        = ColumnsConfigExportHelper::taxRatesOfLibraryOf(*documents.front());
    const ColumnsConfigExportHelper::Reader reader(plan->ids, rates,
                                                   documents.front()->defaultCurrencyCode());
    for (size_t i = 0; i < documents.size(); ++i) {
        // Has to come before the row is read, since it is given the current index to work ahead
        // from.
        platform::prefetchAhead(documents, i);
        take(rowFor(*documents[i], *plan, reader));
    }
}

// The heading is written even when forEachRow yields nothing, so an export without documents still
// produces a file with its titles.
bool QKExport::exportCSV(const Documents &documents, const QUrl &url) const
{
    // Each row is written while its document's values are at hand, not gathered first.
    QString text = csvHeading(columnTitles());
    CsvCellTexts cells;
    forEachRow(documents, [&](const QVariantList &row) { appendCsvLine(text, row, &cells); });
    return writeExportFile(url, text.toUtf8(),
                           QStringLiteral("Export: Failed to write CSV file: "));
}

// `groupBy` 0 puts all documents on one sheet, 1 makes a sheet per category, and other values make
// one per contact. Write errors are logged and shown to the user here, so the caller need only
// note the false result.
bool QKExport::exportXLS(const Documents &documents, const QUrl &url, quint8 groupBy) const
{
    const QList<ColumnConfig> columns = visibleColumns(exportColumns());
    QList<XlsxSheet> sheets;
    if (groupBy == 0) {
        sheets.append({QString(), rowsFor(documents)});
    } else {
        const bool byCategory = groupBy == 1;
        // The records the documents name, by uid; a document naming none is unassigned.
        QHash<QString, std::shared_ptr<BaseSchema>> records;
        for (const auto &document : documents) {
            std::shared_ptr<BaseSchema> record;
            if (byCategory)
                record = document->vqCategory();
            else
                record = document->vqContact();
            // Several documents naming the same record overwrite one entry, which leaves one sheet
            // per uid.
            if (record && record->uid())
                records.insert(*record->uid(), record);
        }
        Documents unassigned;
        QHash<QString, Documents> groups;
        for (const auto &document : documents) {
            const std::optional<QString> key
                = byCategory ? document->category() : document->contact();
            // A document whose uid leads to no record found above goes to the unassigned ones, so
            // no document drops out of the workbook.
            if (key && records.contains(*key))
                groups[*key].push_back(document);
            else
                unassigned.push_back(document);
        }
        // A hash has no fixed order, so the records are sorted by title, ignoring case. Documents
        // in "b", "A" and no category give the sheets Unassigned, "A", "b".
        QList<std::shared_ptr<BaseSchema>> sorted = records.values();
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(sorted.begin(), sorted.end(), [&](const auto &a, const auto &b) {
            return collator.compare(a->title().value_or(QString()), b->title().value_or(QString()))
                < 0;
        });
        QStringList wanted;
        QList<Documents> grouped;
        // The sheet for unassigned documents comes first, and is left out when there are none.
        if (!unassigned.empty()) {
            wanted.append(vqLocalized(QStringLiteral("Unassigned")));
            grouped.append(unassigned);
        }
        for (const auto &record : sorted) {
            wanted.append(record->title().value_or(QString()));
            grouped.append(groups.value(*record->uid()));
        }
        // Names and groups are matched by index below, so the returned list must keep the length
        // and order of `wanted`.
        const QStringList names = xlsxSheetNames(wanted);
        // Each sheet runs its own pass through rowsFor, with plan, rates and currency read again
        // for that group.
        for (qsizetype i = 0; i < names.size(); ++i)
            sheets.append({names.at(i), rowsFor(grouped.at(i))});
    }
    try {
        writeXlsxWorkbook(url.toLocalFile(), columns, sheets);
        return true;
    } catch (const platform::Error &error) {
        vqLog().warning(error.message());
        vqShowErrorAlert(vqLocalized(QStringLiteral("export.error.xlsWrite")));
        return false;
    }
}

// `numbers` chooses the stamped form and also decides whether corner texts are evaluated at all.
std::optional<QUrl> QKExport::pdf(const Documents &documents, bool duplex, bool numbers,
                                  bool createPlaceholder, const QUrl &fileURL) const
{
    if (!writeDrawnPDF(drawnDocuments(documents, numbers, createPlaceholder), exportPaperBox(),
                       duplex, numbers, fileURL))
        return std::nullopt;
    return fileURL;
}

// Formatted output is redrawn with frame and corner texts; otherwise the stored PDFs are joined as
// they are. The placeholder matters only for the formatted form: when joining, documents without a
// PDF are left out. Without a URL the file goes to a private temporary name, which is returned.
std::optional<QUrl> exportPDF(const Documents &documents, const std::optional<QUrl> &url,
                              bool formatted, bool duplex, bool createPlaceholder)
{
    std::optional<QUrl> destination = url;
    if (!destination)
        destination
            = platform::QebFileManager::defaultManager().qkPrivateTempFolderFileNameWithSuffix(
                QStringLiteral("pdf"));
    if (!destination) {
        vqLog().warning(QStringLiteral("Failed to create destination URL for PDF export"));
        return std::nullopt;
    }
    if (formatted) {
        if (!writeDrawnPDF(drawnDocuments(documents, true, createPlaceholder), exportPaperBox(),
                           duplex, true, *destination))
            return std::nullopt;
        return destination;
    }
    QList<QByteArray> items;
    for (const auto &document : documents) {
        if (auto bytes = document->vqAssetData())
            items.append(*bytes);
    }
    if (!writeJoinedPDF(*destination, items, duplex))
        return std::nullopt;
    return destination;
}

// Runs in a fixed order: choose the output folder, write each format into it, then pack and clean
// up for a ZIP, then reveal and report. One failed writer does not stop the others. Without
// settings the outcome is empty, with neither files nor failures.
QKExport::Outcome QKExport::exportPositions(const Documents &documents, const QUrl &destination,
                                            bool zip)
{
    Outcome outcome;
    const auto local = settings();
    if (!local)
        return outcome;
    auto &files = platform::QebFileManager::defaultManager();
    const QFileInfo destinationInfo(destination.toLocalFile());
    // Names the files inside the export and is remembered as the next default name: "June.zip"
    // gives "June.csv" and "June DATEV.zip".
    const QString base = destinationInfo.completeBaseName();
    local->setLExportFileName(base);

    // Has to run before the loops below ask the documents for their promised names.
    DocumentSchema::uniquePromisedFileNames(documents, false);

    // The output folder.
    std::optional<QUrl> output;
    std::optional<QUrl> tempFolder;
    // ZIP contents are first built in a temporary folder, in a subfolder with a unique name, or in
    // the temporary folder itself if that cannot be made. The destination is not touched until
    // packing.
    if (zip) {
        tempFolder = files.qkNewEmptyTempFolder();
        if (!tempFolder) {
            vqLog().warning(QStringLiteral("Could not create temp folder. Aborting."));
            tellUser(outcome, vqLocalized(QStringLiteral("export.error.folder")));
            return outcome;
        }
        output = files.qkMakeDirs(childUrl(*tempFolder, vqUUID()));
        if (!output)
            output = tempFolder;
    } else if (local->lExportCreateFolder()) {
        // Whatever stands at the destination goes to the trash so that old and new files do not
        // mix. A failure there is only logged; whether the folder can be made decides if the
        // export goes on.
        if (files.qkIsFile(destination) || files.qkIsDir(destination)) {
            try {
                platform::trashItem(destination);
            } catch (const platform::Error &error) {
                vqLog().info(error.message());
            }
        }
        output = files.qkMakeDirs(destination);
        if (!output) {
            vqLog().warning(QStringLiteral("Folder creation did fail. Aborting."));
            tellUser(outcome, vqLocalized(QStringLiteral("export.error.folder")));
            return outcome;
        }
    } else {
        // Loose files go beside the chosen name, into its parent folder, which must already exist
        // and is not created.
        const QUrl parent = QUrl::fromLocalFile(destinationInfo.absolutePath());
        if (!files.qkIsDir(parent)) {
            vqLog().warning(QStringLiteral("Target folder does not exist. Aborting."));
            tellUser(outcome, vqLocalized(QStringLiteral("export.error.folder")));
            return outcome;
        }
        output = parent;
    }

    // Single PDFs get a folder of their own only when another format is exported too; a PDF-only
    // export puts them directly into the output folder. Mode 1, one combined file, needs no
    // folder.
    const bool pdfSubFolder = local->lExportPDF() && local->lExportPDFMode() != 1
        && (local->lExportOriginal() || local->lExportXLS() || local->lExportCSV()
            || local->lExportJSON() || local->lExportDATEV());
    // Records the result without an alert, unlike tellUser; `what` is the label kept for a
    // failure.
    const auto note = [&](bool written, const QUrl &url, const QString &what) {
        if (written)
            outcome.written.append(url);
        else
            outcome.failures.append(what);
    };

    if (local->lExportDATEV()) {
        const QUrl url = childUrl(*output, base + QStringLiteral(" DATEV.zip"));
        note(QKExportDATEV::exportDATEVForPositions(documents, url), url, QStringLiteral("DATEV"));
    }
    if (local->lExportXLS()) {
        const QUrl url = childUrl(*output, base + QStringLiteral(".xlsx"));
        note(exportXLS(documents, url, local->lExportXLSGrouped() ? 1 : 0), url,
             QStringLiteral("XLSX"));
    }
    if (local->lExportCSV()) {
        const QUrl url = childUrl(*output, base + QStringLiteral(".csv"));
        note(exportCSV(documents, url), url, QStringLiteral("CSV"));
    }
    if (local->lExportJSON()) {
        const QUrl url = childUrl(*output, base + QStringLiteral(".json"));
        note(exportJSON(documents, url), url, QStringLiteral("JSON"));
    }
    if (local->lExportPDF()) {
        const bool formatted = local->lExportPDFFormatted();
        const bool placeholder = local->lExportCreatePlaceholderPDF();
        if (local->lExportPDFMode() == 1) {
            const QUrl url = childUrl(*output, base + QStringLiteral(".pdf"));
            note(exportPDF(documents, url, formatted, local->lExportPDFDuplex(), placeholder)
                     .has_value(),
                 url, QStringLiteral("PDF"));
        } else {
            const std::optional<QUrl> pdfFolder = pdfSubFolder
                ? files.qkMakeDirs(
                    childUrl(*output, vqLocalized(QStringLiteral("export.fileNameDocuments"))))
                : output;
            if (!pdfFolder)
                tellUser(outcome, vqLocalized(QStringLiteral("export.error.folder")));
            // Without a folder the loop runs over an empty list, so the remaining steps still get
            // their turn.
            for (const auto &document : pdfFolder ? documents : Documents()) {
                const QString name = document->promisedFileName();
                std::optional<QByteArray> bytes = document->vqAssetData();
                // A document with no PDF is passed over when placeholders are off; this counts as
                // neither written nor failed.
                if (!bytes && !placeholder)
                    continue;
                const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
                // A promised name can carry folders: for "2024/June/a.pdf" the folder "2024/June"
                // is made first, since the copy needs it to exist. A slash at position 0 names no
                // folder.
                if (slash > 0) {
                    const QString folderPart = name.left(slash);
                    if (folderPart != QStringLiteral("."))
                        files.qkMakeDirs(childUrl(*pdfFolder, folderPart));
                }
                const QUrl file = childUrl(*pdfFolder, name);
                bool written = false;
                // Duplex is off here because each document gets its own file; the setting applies
                // to the combined PDF.
                if (formatted)
                    written = exportPDF({document}, file, true, false, placeholder).has_value();
                else if (bytes)
                    written = document->vqAssetCopyTo(file);
                else
                    written = exportPlaceholderPDF(file);
                note(written, file, name);
            }
        }
    }
    if (local->lExportOriginal()) {
        const std::optional<QUrl> sourceFolder = files.qkMakeDirs(
            childUrl(*output, vqLocalized(QStringLiteral("export.fileNameOriginals"))));
        if (!sourceFolder)
            tellUser(outcome, vqLocalized(QStringLiteral("export.error.folder")));
        // Documents whose original has no file are skipped without a failure entry.
        for (const auto &document : sourceFolder ? documents : Documents()) {
            const auto located = assetFileUrl(document->vqLibrary(), document->assetOriginal());
            if (!located)
                continue;
            const QString torso = document->promisedFileNameTorso();
            // Originals lie flat in one folder, so the folder part of the name is dropped.
            // "2024/Invoice" and "2025/Invoice" both become "Invoice", which is why an unused file
            // name is asked for below.
            const QString name = vqGetLastPathComponent(torso).value_or(torso);
            const std::optional<QString> extension = document->vqAssetOriginalFileExtension();
            QUrl file
                = childUrl(*sourceFolder, extension ? name + QLatin1Char('.') + *extension : name);
            if (const auto unused = files.qkUnusedFileName(file))
                file = *unused;
            note(document->vqAssetOriginalCopyTo(file), file, name);
        }
    }

    // The note concerns the table columns, so it is made only for the formats that write them, and
    // with the same column ids.
    if (local->lExportCSV() || local->lExportXLS()) {
        if (const std::optional<RowPlan> plan = rowPlan(); plan && !documents.empty()) {
            const QString currency = documents.front()->defaultCurrencyCode();
            outcome.conversionNote = ColumnsConfigExportHelper::lackingConversionNote(
                ColumnsConfigExportHelper::rowsLackingConversion(documents, plan->ids, currency),
                currency);
        }
    }

    // Where every writer failed there is nothing to pack, and an empty archive would replace
    // the last export's.
    if (zip && outcome.written.isEmpty() && !outcome.failures.isEmpty()) {
        files.qkRemoveFolder(*output);
        files.qkRemoveFolder(*tempFolder);
    } else if (zip) {
        try {
            platform::zipFolderContents(output->toLocalFile(), destination.toLocalFile());
            // The single files lie in the temporary folder removed below, so the archive replaces
            // them as the one written URL.
            outcome.written = {destination};
        } catch (const platform::ArchiveError &error) {
            vqLog().error(QStringLiteral("Sorry, something went wrong creating the ZIP file: ")
                          + error.message());
            // Without an archive nothing lasting was written; clearing the list also keeps the
            // steps below from revealing removed files.
            outcome.written.clear();
            tellUser(
                outcome,
                vqLocalized(QStringLiteral("Sorry, something went wrong creating the ZIP file")));
        }
        files.qkRemoveFolder(*output);
        files.qkRemoveFolder(*tempFolder);
    }

    // Comes after packing, when the list holds final locations rather than temporary ones.
    if (local->lExportShowDestination() && !outcome.written.isEmpty())
        platform::revealInFileManager(outcome.written);
    if (!outcome.conversionNote.isEmpty() && !outcome.written.isEmpty())
        vqShowAlert(vqLocalized(QStringLiteral("Some amounts could not be converted")),
                    outcome.conversionNote);
    return outcome;
}
