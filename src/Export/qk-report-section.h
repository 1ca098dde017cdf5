#pragma once

#include <QFont>
#include <QString>
#include <QVariantList>
#include <memory>
#include <vector>

class DocumentSchema;
class LocalSchema;
class QKFolvaraLibrary;
class QKPrintDocumentSectionDefault;
class SFPrintPaper;

// The options of a report, kept per device in the library's local settings record.
struct ReportOptions
{
    QString titleString;
    bool showSum = false;
    bool showSign = false;
    bool showLandscape = false;
    bool attach = false;
    bool attachFormatted = false;

    static ReportOptions load(const LocalSchema &settings);
    void save(LocalSchema &settings) const;
    bool operator==(const ReportOptions &) const = default;
};

// "Helvetica Neue" 8, or the system font at 8 points where it is missing.
QFont reportBaseFont();

// The report's one section: a row per document in the given order (neither sorted nor
// grouped) with the visible columns of `columnDictionaries` (their saved form), amounts and
// exchange rates as text, and with showSum a sum row of the tax, net and gross amounts in the
// library's currency, signed as the rows are (showSign) and adding up what the rows show.
// Main thread (the documents are the main context's).
std::shared_ptr<QKPrintDocumentSectionDefault>
buildReportSection(const std::vector<std::shared_ptr<DocumentSchema>> &documents,
                   const QVariantList &columnDictionaries, const ReportOptions &options,
                   const QFont &baseFont, const SFPrintPaper &paper);

// What the library menu's report shows: the library's documents that are neither deleted,
// archived nor still being imported, in the store's order. Empty without a main context.
std::vector<std::shared_ptr<DocumentSchema>>
reportDocumentsOfLibrary(const QKFolvaraLibrary &library);
