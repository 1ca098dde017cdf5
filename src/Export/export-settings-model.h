#pragma once

#include <QObject>
#include <QString>
#include <QStringView>
#include <functional>
#include <memory>

class LocalSchema;
class QKFolvaraLibrary;

// The export options as the dialog edits them: each read from the library's per-device
// settings record every time and written straight back, so there is no apply step and Cancel
// undoes nothing. While the record is unreachable (the library closed) the options read as
// off, "lExportCreateFolder" as on, the PDF mode as 0, and writes are dropped; every write
// announces changed() all the same. Main thread.
class ExportSettingsModel : public QObject
{
    Q_OBJECT
public:
    using RecordSource = std::function<std::shared_ptr<LocalSchema>()>;

    // The options of the library's settings record (held weakly).
    explicit ExportSettingsModel(const std::weak_ptr<QKFolvaraLibrary> &library,
                                 QObject *parent = nullptr);
    // The options of whatever record `source` answers (none: unreachable).
    explicit ExportSettingsModel(RecordSource source, QObject *parent = nullptr);

    // A Boolean option by its attribute name ("lExportPDF", …).
    bool flag(QStringView key) const;
    void setFlag(QStringView key, bool on);
    // "lExportPDFMode": 1 one combined file, 0 one file per document.
    int pdfMode() const;
    void setPdfMode(int mode);

    // At least one output is chosen: PDF, source files, XLSX, JSON, DATEV or CSV.
    bool canExport() const;

Q_SIGNALS:
    void changed();

private:
    RecordSource m_source;
};
