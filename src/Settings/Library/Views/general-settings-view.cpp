/*
 * Assembles the general settings tab from top to bottom as a column of sections. Each call of
 * section creates a heading and points `rows` at the layout that the following rows go into, so
 * the order of the calls decides where a row lands. Controls are bound to their record when
 * created: the device name to the local record, everything else to the shared settings. No save
 * step exists, and this view handles no change itself.
 */
#include "Settings/Library/Views/general-settings-view.h"

#include "Database/Schema/local-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Libs/UI/Views/qk-segmented-control.h"
#include "Platform/QebKit/qeb-localize.h"
#include "Settings/Library/Views/document-defaults-settings-views.h"
#include "Settings/Library/Views/library-settings-pages.h"
#include "Settings/Library/Views/record-choice-binding.h"
#include "Settings/Library/Views/settings-form-rows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>

using platform::lc;
using namespace settingsform;

GeneralSettingsView::GeneralSettingsView(const std::shared_ptr<QKFolvaraLibrary> &library,
                                         std::shared_ptr<SettingsSchema> settings,
                                         std::shared_ptr<LocalSchema> locals, QWidget *parent)
    : QWidget(parent), m_library(library), m_settings(std::move(settings)),
      m_locals(std::move(locals))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    // The early return leaves the control pointers null, so the accessors for the fields and menus
    // answer nullptr on an empty tab. It also guards the views below that read the settings record
    // while being built.
    if (!library || !m_settings || !m_locals)
        return;
    using Keys = SettingsSchema::Keys;

    // Filled in by each section call; it must not be used before the first one.
    QVBoxLayout *rows = nullptr;
    column->addWidget(section(QStringLiteral("s.general"), helpPage(), false, rows));
    // Every change is stored; an emptied field stores "", not "no name".
    m_deviceTitle = boundTextField(m_locals, BaseSchema::Keys::title);
    m_deviceTitle->setAccessibleName(lc(QStringLiteral("s.deviceTitle")));
    row(rows, "s.deviceTitle", "deviceid", m_deviceTitle);
    m_revisionSafety = new QKSegmentedControl({lc(QStringLiteral("s.revisionSafetyModeOff")),
                                               lc(QStringLiteral("s.revisionSafetyModeOn"))});
    m_revisionSafety->setMaximumWidth(260);
    // Titles and values pair up by position: the first segment, off, stores 0 and the second, on,
    // stores 1. Swapping the titles alone would reverse the setting.
    bindRecordChoice(m_revisionSafety, m_settings, Keys::sRevisionSafetyMode.toString(), {0, 1}, 0);
    row(rows, "s.revisionSafetyMode", "revsafe", m_revisionSafety);
    row(rows, "s.duplicateDetectionLabel", "duplicate",
        boundSwitch(m_settings, Keys::sDuplicateDetection));
    row(rows, "s.exchangeRateLabel", "amount", boundSwitch(m_settings, Keys::sExchangeRate));

    column->addWidget(section(QStringLiteral("s.documentSection"), helpPage(), false, rows));
    // Made without a parent; adding them to the section's layout hands ownership to the widget
    // that carries it.
    rows->addWidget(new CurrencySettingsView(library, m_settings));
    rows->addWidget(new TaxRatesSettingsView(library, m_settings, QString()));
    rows->addWidget(new DoctypeViewSettingsView(library, m_settings));

    column->addWidget(section(QStringLiteral("s.featureSection"), helpPage(), false, rows));
    row(rows, "s.featureClassificationLabel", "classification",
        boundSwitch(m_settings, Keys::sFeatureClassification));
    row(rows, "s.featureIdentifierLabel", "title",
        boundSwitch(m_settings, Keys::sFeatureIdentifier));
    row(rows, "s.featureCurrencyLabel", "setcurrency",
        boundSwitch(m_settings, Keys::sFeatureCurrency));
    QList<std::pair<QString, QVariant>> pages;
    // Gives five entries, "1" to "5", each with its number as the stored value.
    for (int n = 1; n <= 5; ++n)
        pages.append({lc(QString::number(n)), n});
    // The attribute is named by a literal here, not by a constant of Keys, so renaming it in the
    // schema would not be caught by the compiler.
    m_pages = boundMenu(m_settings, u"vqFeaturePages", pages);
    row(rows, "s.featurePagesLabel", "setfeaturerecognition", m_pages);
    // The attribute is a yes-or-no value shown as two formats: month first stores true, day first
    // stores false.
    m_dateFormat = boundMenu(m_settings, Keys::sFeatureDateFormatMDY,
                             {{lc(QStringLiteral("s.featureDateFormatMDYOption")), true},
                              {lc(QStringLiteral("s.featureDateFormatDMYOption")), false}});
    row(rows, "s.featureDateFormatMDYLabel", "setfeaturerecognition", m_dateFormat);

    // Brings its own section heading, so it goes straight into the column and not into `rows`.
    column->addWidget(new ReferenceFoldersSettingsView(library, m_settings));
    // Takes up the spare height, which keeps the sections together at the top.
    column->addStretch(1);
}

QCheckBox *GeneralSettingsView::switchFor(const QString &key) const
{
    // Searches all descendants by object name, so it depends on a switch carrying its attribute
    // key as its name. An unknown key gives nullptr.
    return findChild<QCheckBox *>(key);
}
