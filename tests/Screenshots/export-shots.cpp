/*
 * Shows the export dialog over a settings model and a column model. The settings come from a
 * record in a separate database, made on first use and reached through a function passed to the
 * model. The columns start from the defaults for euros and tax rates of 19 and 7 percent. The
 * window keeps both models as members, and the dialog view works on them through pointers.
 */
#include "Database/Schema/local-schema.h"
#include "Export/Views/export-dialog-view.h"
#include "Export/column-config.h"
#include "Export/columns-config-view-model.h"
#include "Export/export-settings-model.h"
#include "screenshot-registry.h"
#include "support/library-database.h"

#include <QWidget>

namespace {

// The settings record of a database of its own, kept while the program runs.
std::shared_ptr<LocalSchema> shotSettings()
{
    // Declared before the record: statics are destroyed in reverse order, so the record goes
    // before its database.
    static dbtest::LibraryDatabase database;
    static const auto record = [] {
        auto local = std::dynamic_pointer_cast<LocalSchema>(
            database.insert(QStringLiteral("LocalSchema"), QStringLiteral("device-1")));
        for (const char *key : {"lExportPDF", "lExportPDFFormatted", "lExportXLS", "lExportCSV",
                                "lExportCreateFolder", "lExportShowDestination"})
            local->setValue(QString::fromLatin1(key), true);
        return local;
    }();
    return record;
}

// The dialog with its models, which the window owns.
class ExportDialogShot : public QWidget
{
public:
    ExportDialogShot() : m_settings([] { return shotSettings(); }), m_columns({})
    {
        QList<ColumnConfig> columns
            = defaultColumns(QStringLiteral("EUR"), {platform::Decimal(19), platform::Decimal(7)});
        // The position depends on the order in which defaultColumns returns its entries; if that
        // changes, this index must follow.
        columns[7].hidden = false; // "Title" shown
        m_columns.setColumns(columns);
        auto *view = new ExportDialogView(&m_settings, &m_columns, this);
        // There is no layout here, so the window takes its size from the view.
        setFixedSize(view->size());
    }

private:
    ExportSettingsModel m_settings;
    ColumnsConfigViewModel m_columns;
};

const screenshots::Registration exportDialog {{
    QStringLiteral("export-dialog"),
    [] { return std::make_unique<ExportDialogShot>(); },
}};

} // namespace
