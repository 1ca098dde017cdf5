/*
 * Reads and writes the export options directly on a settings record that it asks its source for on
 * every call. No value or record is kept between calls, so a library that closes in the meantime
 * is noticed at the next access.
 */
#include "Export/export-settings-model.h"

#include "Database/Schema/local-schema.h"
#include "Library/qk-folvara-library.h"

// The lambda holds a weak pointer and locks it anew on each call, so the model does not keep the
// library open.
ExportSettingsModel::ExportSettingsModel(const std::weak_ptr<QKFolvaraLibrary> &library,
                                         QObject *parent)
    : ExportSettingsModel(
        [library]() -> std::shared_ptr<LocalSchema> {
            const auto open = library.lock();
            return open ? open->settingsLocal() : nullptr;
        },
        parent)
{ }

ExportSettingsModel::ExportSettingsModel(RecordSource source, QObject *parent)
    : QObject(parent), m_source(std::move(source))
{ }

bool ExportSettingsModel::flag(QStringView key) const
{
    const auto record = m_source ? m_source() : nullptr;
    if (!record)
        return key == u"lExportCreateFolder";
    return record->value(key).toBool();
}

void ExportSettingsModel::setFlag(QStringView key, bool on)
{
    if (const auto record = m_source ? m_source() : nullptr)
        record->setValue(key, on);
    Q_EMIT changed();
}

int ExportSettingsModel::pdfMode() const
{
    const auto record = m_source ? m_source() : nullptr;
    return record ? record->lExportPDFMode() : 0;
}

void ExportSettingsModel::setPdfMode(int mode)
{
    // The record stores the mode in 16 bits, so `mode` must fit that range.
    if (const auto record = m_source ? m_source() : nullptr)
        record->setLExportPDFMode(qint16(mode));
    Q_EMIT changed();
}

bool ExportSettingsModel::canExport() const
{
    // The folder option and the PDF mode are left out, as they produce no output by themselves.
    // Without a record each of these keys reads as off, so the answer is false.
    for (QStringView key : {u"lExportPDF", u"lExportOriginal", u"lExportXLS", u"lExportJSON",
                            u"lExportDATEV", u"lExportCSV"}) {
        if (flag(key))
            return true;
    }
    return false;
}
