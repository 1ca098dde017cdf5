/*
 * Builds the settings page for the journal options and for the properties that are shown. Each
 * control is tied to a key of the settings record as it is created, through helpers shared by the
 * settings forms, so this code has no save step of its own. The constructor does all the work in
 * page order, and checkboxFor later finds a switch by its key.
 */
#include "Settings/Library/Views/properties-settings-view.h"

#include "Database/Schema/settings-schema.h"
#include "Libs/Extensions/help-link.h"
#include "Libs/UI/Views/qk-segmented-control.h"
#include "Platform/QebKit/qeb-localize.h"
#include "Settings/Library/Views/record-choice-binding.h"
#include "Settings/Library/Views/settings-form-rows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using platform::lc;
using namespace settingsform;

PropertiesSettingsView::PropertiesSettingsView(const std::shared_ptr<QKFolvaraLibrary> &library,
                                               std::shared_ptr<SettingsSchema> settings,
                                               QWidget *parent)
    : QWidget(parent), m_library(library), m_settings(std::move(settings))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    // Every control below is bound to the record, so without one the page keeps only its empty
    // layout.
    if (!m_settings)
        return;
    using Keys = SettingsSchema::Keys;

    // section points rows at the layout of the section it makes; the second call redirects it, so
    // rows added after that land in the new section.
    QVBoxLayout *rows = nullptr;
    column->addWidget(section(QStringLiteral("s.journalSection"), helpPage(), false, rows));
    m_date = new QKSegmentedControl(
        {lc(QStringLiteral("s.dateDocument")), lc(QStringLiteral("s.datePayment"))});
    m_date->setMaximumWidth(300);
    // The values stand in the order of the segments: the document date is false, the payment date
    // true.
    bindRecordChoice(m_date, m_settings, Keys::sPaymentDateSignificant.toString(), {false, true},
                     0);
    row(rows, "s.dateSignificant", "setsigdate", m_date);
    // 1, 3, 4 and 6 are lengths in months, but the 52 of the weekly entry is not, so the stored
    // value must not be used as a month count without checking for it.
    m_journal = boundMenu(m_settings, u"vqJournal",
                          {{lc(QStringLiteral("Month")), 1},
                           {lc(QStringLiteral("Quarter")), 3},
                           {lc(QStringLiteral("Trimester")), 4},
                           {lc(QStringLiteral("Semester")), 6},
                           {lc(QStringLiteral("s.journalPerWeek")), 52}});
    row(rows, "s.journalLabel", "setjournal", m_journal);
    QList<std::pair<QString, QVariant>> days;
    // Label and stored value are the same number, so choosing "31" stores 31; the months below
    // work alike.
    for (int n = 1; n <= 31; ++n)
        days.append({QString::number(n), n});
    QList<std::pair<QString, QVariant>> months;
    for (int n = 1; n <= 12; ++n)
        months.append({QString::number(n), n});
    m_day = boundMenu(m_settings, u"vqFinancialYearDay", days);
    m_month = boundMenu(m_settings, u"vqFinancialYearMonth", months);
    // A form row takes a single widget, so both menus and their labels are wrapped in one.
    auto *year = new QWidget;
    auto *yearLayout = new QHBoxLayout(year);
    yearLayout->setContentsMargins(0, 0, 0, 0);
    auto *dayLabel = new QLabel(lc(QStringLiteral("s.financialYearDay")));
    // The buddy ties the label to its menu for keyboard mnemonics and for assistive tools.
    dayLabel->setBuddy(m_day);
    auto *monthLabel = new QLabel(lc(QStringLiteral("s.financialYearMonth")));
    monthLabel->setBuddy(m_month);
    yearLayout->addWidget(dayLabel);
    yearLayout->addWidget(m_day);
    yearLayout->addSpacing(12);
    yearLayout->addWidget(monthLabel);
    yearLayout->addWidget(m_month);
    yearLayout->addStretch(1);
    row(rows, "s.financialYearLabel", "setfiscalyear", year);

    column->addWidget(section(QStringLiteral("s.props"), vqHelpLink(u"setview"), true, rows));
    // Pairs the text key of each switch with its settings key; the order here is the order on the
    // page.
    const std::pair<const char *, QStringView> fields[] = {
        {"Reference", Keys::sShowReference},
        {"Title", Keys::sShowTitle},
        {"Tax", Keys::sShowTax},
        {"Contact", Keys::sShowContact},
        {"Category", Keys::sShowCategory},
        {"Tags", Keys::sShowTag},
        {"Notes", Keys::sShowNotes},
        {"Payment", Keys::sShowPayment},
        {"Banking", Keys::sShowBank},
        {"ID", Keys::sShowID},
    };
    for (const auto &[title, key] : fields)
        rows->addWidget(boundSwitch(m_settings, key, lc(QString::fromLatin1(title))), 0,
                        Qt::AlignLeft);
    column->addStretch(1);
}

// Searches all descendants by object name, so it depends on boundSwitch naming each checkbox after
// its settings key. An unknown key, or a page built without settings, gives null.
QCheckBox *PropertiesSettingsView::checkboxFor(const QString &key) const
{
    return findChild<QCheckBox *>(key);
}
