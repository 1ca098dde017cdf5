/*
 * Lays out the export dialog's content and keeps it in step with the settings model. Two option
 * tables drive both the constructor, which creates a control per entry, and refresh(), which sets
 * the controls from the model. A click only writes to the model; its changed signal then runs
 * refresh(), so dependent options and the Export button follow from one place. The column list on
 * the right has its own model and bypasses refresh(). The view does not export or close anything
 * itself but emits exportRequested or cancelRequested.
 */
#include "Export/Views/export-dialog-view.h"

#include "Export/Views/columns-config-view.h"
#include "Export/columns-config-view-model.h"
#include "Export/export-settings-model.h"
#include "Libs/Extensions/help-link.h"
#include "Libs/Extensions/localization.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {

// The output options from top to bottom: the setting, its text, whether it is indented
// under its output and the output that must be on for it to be enabled.
struct Option
{
    const char *key;
    const char *text;
    const char *needs;
};

// The table order is the order on screen. The entry with a null key stands for the two radio
// buttons, and loops over this table must handle it before using the key. It has to stay in the
// table, since m_single and m_combined are created only for it and refresh() uses both.
const Option contentOptions[] = {
    {"lExportPDF", "Documents as PDF", nullptr},
    {"lExportPDFFormatted", "Formatted with recognized values", "lExportPDF"},
    {"lExportCreatePlaceholderPDF", "Create Placeholder PDF", "lExportPDF"},
    {nullptr, nullptr, "lExportPDF"}, // the PDF mode's radio group
    {"lExportOriginal", "Original Source File", nullptr},
    {"lExportXLS", "Excel File", nullptr},
    {"lExportXLSGrouped", "Grouped by Categories", "lExportXLS"},
    {"lExportSign", "Show +/- signs", "lExportXLS"},
    {"lExportCSV", "CSV File", nullptr},
    {"lExportJSON", "JSON File", nullptr},
    {"lExportDATEV", "DATEV", nullptr},
};

// refresh() does not look at `needs` for these entries; a value there would indent the box but
// never disable it.
const Option destinationOptions[] = {
    {"lExportZIP", "Archive as ZIP File", nullptr},
    {"lExportCreateFolder", "Create Export Folder", nullptr},
    {"lExportShowDestination", "Show in Finder", nullptr},
};

QLabel *heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// The row is created without a parent and gets one when its layout joins the window's. The widget
// moves into the row, but pointers kept to it stay valid.
QWidget *indented(QWidget *widget)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(20, 0, 0, 0);
    layout->addWidget(widget);
    return row;
}

} // namespace

QUrl ExportDialogView::helpUrl()
{
    QUrl url(vqProductPageAddress(u"/help"));
    // Starts from the query already in the address, so its items survive when the new one is
    // added.
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("ref"), QStringLiteral("folvara-space"));
    url.setQuery(query);
    url.setFragment(QStringLiteral("export"));
    return url;
}

// refresh() uses nearly all the controls, so it is connected and first called at the very end.
// That first call is needed because no change signal has told the view about the initial settings.
ExportDialogView::ExportDialogView(ExportSettingsModel *settings, ColumnsConfigViewModel *columns,
                                   QWidget *parent)
    : QWidget(parent), m_settings(settings), m_columns(columns)
{
    // Fixed here because the controller reads the size right after construction to fix the
    // dialog's own.
    setFixedSize(720, 520);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *upper = new QHBoxLayout;
    upper->setContentsMargins(20, 20, 20, 20);
    upper->setSpacing(24);
    // Tighter than the right column: this desktop's check boxes are taller than the design's,
    // and all options must fit the fixed height.
    auto *left = new QVBoxLayout;
    left->setSpacing(4);
    left->addWidget(heading(vqLocalized(QStringLiteral("Export Content")), this));
    const auto addBox = [&](const Option &option) {
        auto *box = new QCheckBox(vqLocalized(QString::fromLatin1(option.text)), this);
        const QString key = QString::fromLatin1(option.key);
        m_boxes.insert(key, box);
        // clicked is emitted for user action but not for setChecked, so refresh() can set the
        // boxes without writing back to the model.
        connect(box, &QCheckBox::clicked, this,
                [this, key](bool on) { m_settings->setFlag(key, on); });
        left->addWidget(option.needs ? indented(box) : box);
    };
    for (const Option &option : contentOptions) {
        if (option.key) {
            addBox(option);
            continue;
        }
        auto *group = new QButtonGroup(this);
        m_single = new QRadioButton(vqLocalized(QStringLiteral("Single PDF File for each Receipt")),
                                    this);
        m_combined = new QRadioButton(vqLocalized(QStringLiteral("One Combined PDF File")), this);
        // The button ids are the values stored as PDF mode, 0 for single files and 1 for the
        // combined one; refresh() compares with the same 1.
        group->addButton(m_single, 0);
        group->addButton(m_combined, 1);
        connect(group, &QButtonGroup::idClicked, this,
                [this](int id) { m_settings->setPdfMode(id); });
        left->addWidget(indented(m_single));
        left->addWidget(indented(m_combined));
    }
    left->addSpacing(12);
    left->addWidget(heading(vqLocalized(QStringLiteral("Option")), this));
    for (const Option &option : destinationOptions)
        addBox(option);
    left->addStretch(1);
    upper->addLayout(left, 1);

    auto *right = new QVBoxLayout;
    right->setSpacing(8);
    auto *columnsHeader = new QHBoxLayout;
    columnsHeader->addWidget(heading(vqLocalized(QStringLiteral("Columns")), this));
    columnsHeader->addStretch(1);
    m_reset = new QPushButton(vqLocalized(QStringLiteral("Reset")), this);
    // Push buttons in a dialog are auto-default, so with the focus on this one Return would
    // trigger it instead of Export.
    m_reset->setAutoDefault(false);
    QFont small = m_reset->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_reset->setFont(small);
    connect(m_reset, &QPushButton::clicked, this, [this] {
        // Passing no list is what the controller does too when there are no local settings. The
        // change is announced after the load, so that listeners get the restored list and not the
        // old one.
        m_columns->loadColumns(std::nullopt);
        m_columns->notifyChange();
    });
    columnsHeader->addWidget(m_reset);
    right->addLayout(columnsHeader);
    m_columnsView = new ColumnsConfigView(columns, this);
    right->addWidget(m_columnsView, 1);
    auto *rightColumn = new QWidget(this);
    // Leaves 364 pixels for the options: 720 less two margins of 20, the spacing of 24 and this
    // 292.
    rightColumn->setFixedWidth(292);
    rightColumn->setLayout(right);
    right->setContentsMargins(0, 0, 0, 0);
    upper->addWidget(rightColumn);
    outer->addLayout(upper, 1);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    outer->addWidget(divider);

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(20, 13, 20, 13);
    auto *help = new QToolButton(this);
    help->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    help->setAutoRaise(true);
    help->setToolTip(vqLocalized(QStringLiteral("Help")));
    connect(help, &QToolButton::clicked, this, [] { QDesktopServices::openUrl(helpUrl()); });
    m_help = help;
    footer->addWidget(help);
    footer->addStretch(1);
    m_cancel = new QPushButton(vqLocalized(QStringLiteral("Cancel")), this);
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &ExportDialogView::cancelRequested);
    footer->addWidget(m_cancel);
    m_export = new QPushButton(vqLocalized(QStringLiteral("Export...")), this);
    m_export->setDefault(true);
    connect(m_export, &QPushButton::clicked, this, [this] {
        // Asked again at the click, so the signal depends on the current settings and not only on
        // the button state from the last refresh().
        if (m_settings->canExport())
            Q_EMIT exportRequested();
    });
    footer->addWidget(m_export);
    outer->addLayout(footer);

    connect(settings, &ExportSettingsModel::changed, this, &ExportDialogView::refresh);
    refresh();
}

void ExportDialogView::refresh()
{
    // True when the option depends on an output that is switched off; options without a dependency
    // are never disabled by it.
    const auto disable = [this](const Option &option) {
        if (!option.needs)
            return false;
        return !m_settings->flag(QString::fromLatin1(option.needs));
    };
    for (const Option &option : contentOptions) {
        if (!option.key) {
            const bool enabled = !disable(option);
            m_single->setEnabled(enabled);
            m_combined->setEnabled(enabled);
            // Any mode other than 1 is shown as single files.
            const bool combined = m_settings->pdfMode() == 1;
            // In an exclusive group the checked button cannot be unchecked directly; setting the
            // other one moves the mark. One of these two calls always passes true, so their order
            // does not matter.
            m_single->setChecked(!combined);
            m_combined->setChecked(combined);
            continue;
        }
        QCheckBox *box = m_boxes.value(QString::fromLatin1(option.key));
        // The mark shows the stored flag even while the box is disabled, so switching PDF off and
        // on again brings back the earlier choice beneath it.
        box->setChecked(m_settings->flag(QString::fromLatin1(option.key)));
        box->setEnabled(!disable(option));
    }
    for (const Option &option : destinationOptions) {
        QCheckBox *box = m_boxes.value(QString::fromLatin1(option.key));
        box->setChecked(m_settings->flag(QString::fromLatin1(option.key)));
    }
    // With a ZIP archive the export always works in a folder of its own.
    m_boxes.value(QStringLiteral("lExportCreateFolder"))
        ->setEnabled(!m_settings->flag(u"lExportZIP"));
    // Runs on each settings change, so the button follows canExport() without a connection of its
    // own.
    m_export->setEnabled(m_settings->canExport());
}
