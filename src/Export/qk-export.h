#pragma once

#include "Export/columns-config-export-helper.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DocumentSchema;
class LocalSchema;
class QKFolvaraLibrary;

// The exporter of one open library: turns a list of documents into files in a chosen folder or
// one ZIP archive (PDFs, source files, CSV, JSON, XLSX, a DATEV package), after the export
// dialog and the save panel. Its options live in the library's per-device settings record
// (LocalSchema, lExport…), so each device keeps its own and the dialog's clicks are in place
// when the export runs. It also gives the export columns, their titles and each document's
// values to the CSV and XLSX writers.
//
// Holds the library weakly: once the library is gone every operation does nothing (or answers
// nothing). Main thread: the writers, the archive and the reveal all run there, one after the
// other; the dialog and panel completions are queued back to it and hold the exporter weakly.
class QKExport : public std::enable_shared_from_this<QKExport>
{
public:
    using Documents = std::vector<std::shared_ptr<DocumentSchema>>;

    explicit QKExport(std::weak_ptr<QKFolvaraLibrary> library);

    // The stored column list when it is a non-empty list of dictionaries, else the defaults of
    // the library (empty without a library).
    QVariantList exportColumns() const;
    // One value per visible column with a text id: the document's value, dates as short date
    // text, an invalid QVariant where the document has none. None without a library, settings
    // or columns.
    std::optional<QVariantList> columnValues(const DocumentSchema &document) const;
    // The titles of the visible columns with a text title.
    QStringList columnTitles() const;

    // The save panel on `window`: "zip" limits it to archives, "public.folder" to folders; the
    // default name is the last export's, else the library's name and " Export". `completion` is
    // called with the chosen URL only when the user confirms.
    void showSavePanel(QObject *window, const QStringList &allowedTypes,
                       std::function<void(const QUrl &)> completion) const;
    QString defaultExportName() const;

    // What an export wrote: every file or package written, in order (only the archive in ZIP
    // mode), and the failures the user was shown.
    struct Outcome
    {
        QList<QUrl> written;
        QStringList failures;
        // Told to the user when the CSV or spreadsheet has rows whose converted amounts are
        // empty for want of a conversion; empty otherwise.
        QString conversionNote;
    };
    // Writes the outputs chosen in the settings, in order DATEV, XLSX, CSV, JSON, PDF, source
    // files, into the output folder: with `zip` a temporary folder packed into the archive at
    // `destination` and removed; otherwise the folder `destination` (made fresh, an old item
    // moved to the trash, with lExportCreateFolder) or the folder holding it. Only what was
    // written is listed and revealed; a failed writer, folder or archive is shown to the user.
    Outcome exportPositions(const Documents &documents, const QUrl &destination, bool zip);

    // The export dialog on `window`; on Export the save panel, then the export. Always true.
    bool showExportDialog(const Documents &documents, QObject *window);

    // The writers, each reporting its own failure to the user; true when the file was written.
    bool exportCSV(const Documents &documents, const QUrl &url) const;
    bool exportXLS(const Documents &documents, const QUrl &url, quint8 groupBy) const;

    // The documents drawn onto the export's paper into `fileURL`; with `numbers` stamped with
    // the library's four corner templates. The URL when written, else none.
    std::optional<QUrl> pdf(const Documents &documents, bool duplex, bool numbers,
                            bool createPlaceholder, const QUrl &fileURL) const;

    std::shared_ptr<QKFolvaraLibrary> library() const { return m_library.lock(); }

private:
    // What every row of one export needs: the ids of the visible columns and the sign setting.
    struct RowPlan
    {
        QStringList ids;
        bool sign = false;
    };
    std::optional<RowPlan> rowPlan() const;
    static QVariantList rowFor(const DocumentSchema &document, const RowPlan &plan,
                               const ColumnsConfigExportHelper::Reader &reader);
    std::shared_ptr<LocalSchema> settings() const;
    QList<QVariantList> rowsFor(const Documents &documents) const;
    // The same rows handed over one at a time, for writers that need no more than one.
    void forEachRow(const Documents &documents,
                    const std::function<void(const QVariantList &)> &take) const;

    std::weak_ptr<QKFolvaraLibrary> m_library;
};

// The PDF of the documents at `url`, or in a new temporary file without one: formatted, drawn
// and stamped (placeholders as asked); otherwise their stored PDFs joined (documents without
// one left out). The URL when written; none when no destination could be made or the write
// failed.
std::optional<QUrl> exportPDF(const QKExport::Documents &documents, const std::optional<QUrl> &url,
                              bool formatted, bool duplex, bool createPlaceholder);
