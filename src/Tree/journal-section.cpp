/*
 * Turns the dates of a library's documents into a nested set of date ranges, one tree node per
 * range. qkJournalSection() reads the settings, fetches the distinct dates, maps each to the
 * financial year it falls in and makes a node per year, which addMonthPeriods() or addWeeks() then
 * fills with children. between() builds the condition of a range and finishPeriod() writes
 * condition, badge data and length into the node. Documents are placed by either their date or
 * their payment date; that one choice has to reach the fetch, the conditions and the badge groups
 * alike, or the years found would not match the documents listed under them.
 */
#include "Tree/journal-section.h"

#include "Database/CoreData/context-helpers.h"
#include "Database/CoreData/record-predicates.h"
#include "Database/Schema/document-schema.h"
#include "Database/Schema/period-predicates.h"
#include "Database/Schema/settings-schema.h"
#include "Libs/Extensions/dates.h"
#include "Libs/Extensions/localization.h"
#include "Libs/LoggingCommon/logger.h"
#include "Platform/Store/managed-object-context.h"
#include "Settings/UserDefaults/user-defaults-shared.h"
#include "Tree/tree-predicates.h"

#include <QSet>
#include <algorithm>
#include <set>

namespace {

// How the journal is cut up. The defaults, a year from 1 January in single months by document
// date, apply when the settings cannot be read.
struct JournalSettings
{
    int day = 1;
    int month = 1;
    // Length of a period in months (1, 3, 4 or 6), or 52 for weeks.
    int kind = 1;
    bool paymentDate = false;
};

// The record belongs to the context's queue, so its values are copied inside the block. Each early
// return leaves the defaults in place.
JournalSettings readSettings(platform::ManagedObjectContext &moc)
{
    JournalSettings settings;
    moc.performAndWait([&] {
        const auto coordinator = moc.persistentStoreCoordinator();
        if (!coordinator || !vqHasUsableStore(*coordinator))
            return;
        const auto record = SettingsSchema::vqSingleton(moc);
        if (!record)
            return;
        // Stored values may lie outside the calendar: a day of 0 becomes 1 and a month of 13
        // becomes 12. The later date arithmetic relies on these ranges.
        settings.day = std::clamp(record->vqFinancialYearDay(), 1, 31);
        settings.month = std::clamp(record->vqFinancialYearMonth(), 1, 12);
        const int kind = record->vqJournal();
        // An unlisted kind falls back to months. This also keeps zero out of the division 12 /
        // length in addMonthPeriods().
        settings.kind = (kind == 3 || kind == 4 || kind == 6 || kind == 52) ? kind : 1;
        settings.paymentDate = record->value(u"sPaymentDateSignificant").toBool();
    });
    return settings;
}

QString dateKey(const JournalSettings &settings)
{
    return settings.paymentDate ? QStringLiteral("paymentDate") : QStringLiteral("date");
}

// The start of `day` of the month, or of the month's last day when it has fewer days.
std::optional<QDateTime> clampedStart(int year, int month, int day)
{
    // Callers pass months beyond the year and leave the carry to these loops: month 14 of 2024 is
    // February 2025, month -2 is October 2023.
    while (month > 12) {
        month -= 12;
        ++year;
    }
    while (month < 1) {
        month += 12;
        --year;
    }
    const QDate first(year, month, 1);
    if (!first.isValid())
        return std::nullopt;
    // Day 31 with month 4 gives 30 April.
    const QDate date(year, month, std::min(day, first.daysInMonth()));
    const QDateTime start = date.startOfDay();
    if (!start.isValid())
        return std::nullopt;
    return start;
}

// No predicate when either bound is missing. Callers test the result before they dereference the
// bounds, so a range outside the calendar leads to no node.
std::optional<platform::Predicate> between(const std::optional<QDateTime> &start,
                                           const std::optional<QDateTime> &end, bool paymentDate)
{
    if (!start || !end)
        return std::nullopt;
    return vqAndPredicate(vqActivePredicate(), vqBetween(*start, *end, paymentDate));
}

// Fills in what year, month and week nodes have in common. The badge group states the badge's
// range a second time, as attribute, start and end, so that many periods can be answered from one
// grouped count; it has to describe the same documents as the badge predicate. `key` must
// therefore be the attribute that `predicate` tests.
void finishPeriod(QKJournalTreeObject &node, const platform::Predicate &predicate,
                  const QDateTime &start, const QDateTime &end, const QString &key)
{
    // Counted between calendar dates, not from elapsed time, so a day of 23 or 25 hours at a clock
    // change still counts as one.
    const int days = int(start.date().daysTo(end.date()));
    node.imageName = QStringLiteral("FolderTemplate");
    node.predicate = predicate;
    node.badgePredicate = qkUnconfirmedBadgePredicate(predicate);
    if (node.badgePredicate) {
        QKTreeObject::BadgeGroup group;
        group.shared = qkUnconfirmedPredicate();
        group.key = key;
        group.test = QKTreeObject::BadgeGroup::Test::inRange;
        group.from = start;
        group.to = end;
        node.badgeGroup = group;
    }
    node.sorting = qkSortByDate();
    node.periodStartDate = start;
    node.periodDays = days;
}

// Cuts the year into 12 / length parts: twelve months, four quarters, three parts of four months
// or two halves.
void addMonthPeriods(QKJournalTreeObject &yearNode, int year, const JournalSettings &settings)
{
    const int length = settings.kind;
    const QStringList names = vqPeriodNames().value(length);
    const QStringList months = vqPeriodNames().value(1);
    for (int i = 0; i < 12 / length; ++i) {
        // Single months are named after the calendar, starting from the financial year's first
        // month; longer periods are simply numbered from the start of the year. With a year from
        // April, i = 0 gives index 3 and i = 9 wraps round to 0, January.
        const int nameIndex = length == 1 ? (settings.month - 1 + i) % 12 : i;
        QString title = names.value(nameIndex);
        // A month that starts after the 1st reaches into the next one and shows both names: from 6
        // April to 6 May it carries the names of April and May.
        if (length == 1 && settings.day >= 2)
            title += QStringLiteral(" / ") + months.value((nameIndex + 1) % 12);
        // Months counted from January of `year`, without wrapping, so that clampedStart() can
        // carry into the next year. For a year from April, i = 9 gives offset 12 and a start in
        // month 13, January of year + 1.
        const int offset = settings.month - 1 + i * length;
        const auto start = clampedStart(year, offset + 1, settings.day);
        const auto end = clampedStart(year, offset + length + 1, settings.day);
        const auto predicate = between(start, end, settings.paymentDate);
        if (!predicate)
            continue;
        auto node = std::make_shared<QKJournalTreeObject>(title);
        node->privateTitleDashboard = title + QLatin1Char(' ') + QString::number(year);
        // The uid holds the financial year, not the calendar year of the start: the January that
        // ends a 2024 year from April is "journal/2024/1". The twelve steps meet each month once,
        // so the uids within a year differ.
        node->setUid(QStringLiteral("journal/%1/%2").arg(year).arg(nameIndex + 1));
        finishPeriod(*node, *predicate, *start, *end, dateKey(settings));
        // The period before has the same length and ends where this one starts. For the first
        // quarter of a year from January the month is -2, that is October of the year before.
        node->predicatePreviousPeriod = between(
            clampedStart(year, offset - length + 1, settings.day), start, settings.paymentDate);
        yearNode.children.push_back(std::move(node));
    }
}

// Steps through the year seven days at a time from its first day, so weeks begin on that day's
// weekday. A week belongs here when it starts before `yearEnd`; the last one may reach beyond it.
void addWeeks(QKJournalTreeObject &yearNode, int year, const QDateTime &yearStart,
              const QDateTime &yearEnd, const JournalSettings &settings)
{
    QSet<QString> used;
    QDateTime current = yearStart;
    while (current < yearEnd) {
        int weekYear = 0;
        const int week = current.date().weekNumber(&weekYear);
        // Adding calendar days and taking the start of the day keeps each bound at the day's
        // beginning across clock changes.
        const QDateTime next = current.date().addDays(7).startOfDay();
        if (!next.isValid())
            break;
        const QString title = vqLocalizedFormat(QStringLiteral("o.journalWeek"), {QVariant(week)});
        auto node = std::make_shared<QKJournalTreeObject>(title);
        node->privateTitleDashboard = title + QLatin1Char(' ') + QString::number(year);
        QString uid = QStringLiteral("journal/%1/week_%2").arg(year).arg(week);
        // The year 2024 from 1 January shows the case: its first week is number 1, and the one
        // from 30 December is week 1 of 2025. The second gets "journal/2024/week_1_2025", since
        // selection and badge counts go by uid and need them distinct.
        if (used.contains(uid))
            uid += QLatin1Char('_') + QString::number(weekYear);
        used.insert(uid);
        node->setUid(uid);
        // Both bounds are valid at this point, `next` by the check above, so between() has a value
        // to dereference.
        finishPeriod(*node, *between(current, next, settings.paymentDate), current, next,
                     dateKey(settings));
        node->predicatePreviousPeriod
            = between(current.date().addDays(-7).startOfDay(), current, settings.paymentDate);
        yearNode.children.push_back(std::move(node));
        current = next;
    }
}

} // namespace

std::shared_ptr<QKGroupTreeObject> qkJournalSection(platform::ManagedObjectContext &moc)
{
    const JournalSettings settings = readSettings(moc);
    const QString key
        = settings.paymentDate ? QStringLiteral("paymentDate") : QStringLiteral("date");

    // Distinct dates as values, not records: most documents share their day with others.
    std::set<int, std::greater<>> years;
    // Documents without the date are left out here and return at the end as the undated node.
    platform::FetchRequest request(DocumentSchema::entityName.toString());
    request.setPredicate(
        vqAndPredicate(vqActivePredicate(), platform::Predicate::fromFormat(u"%K != nil", {key})));
    request.setResultType(platform::FetchRequest::ResultType::dictionary);
    request.setPropertiesToFetch({key});
    request.setReturnsDistinctResults(true);
    QList<QVariantMap> rows;
    moc.performAndWait([&] {
        try {
            // On a failure `rows` stays empty: the section then has no years and shows just the
            // undated node, and building the rest of the tree goes on.
            rows = moc.execute(request).dictionaries;
        } catch (const std::exception &error) {
            vqLog().warning(
                QStringLiteral("#tree journal dates: %1").arg(QString::fromUtf8(error.what())));
        }
    });
    for (const QVariantMap &row : std::as_const(rows)) {
        const QDateTime date = row.value(key).toDateTime();
        if (!date.isValid())
            continue;
        // Local time decides the day, as the bounds from clampedStart() are local too. A moment
        // late on 31 December in UTC can already belong to the new year.
        const QDate day = date.toLocalTime().date();
        int year = day.year();
        const auto start = clampedStart(year, settings.month, settings.day);
        // A day before the year's start belongs to the year before: with a start on 6 April, 3
        // March 2024 counts to 2023 and 6 April 2024 to 2024.
        if (start && day < start->date())
            --year;
        years.insert(year);
    }

    auto section = std::make_shared<QKGroupTreeObject>(vqLocalized(
        settings.paymentDate ? QStringLiteral("Journal (paid)") : QStringLiteral("Journal")));
    section->sourceGroup = true;
    section->setUid(QStringLiteral("journal"));

    bool madeYear = false;
    for (const int year : years) {
        const auto start = clampedStart(year, settings.month, settings.day);
        const auto end = clampedStart(year + 1, settings.month, settings.day);
        const auto predicate = between(start, end, settings.paymentDate);
        if (!predicate)
            continue;
        QString title = QString::number(year);
        // Month and day as one number, 101 being 1 January. Any later start makes the year span
        // two calendar years, and the title shows both: "2024 / 25".
        if (settings.month * 100 + settings.day > 101)
            title += QStringLiteral(" / ") + QString::number(year + 1).mid(2);
        auto node = std::make_shared<QKJournalTreeObject>(title);
        node->setUid(QStringLiteral("journal/%1").arg(year));
        finishPeriod(*node, *predicate, *start, *end, dateKey(settings));
        node->predicatePreviousPeriod = between(
            clampedStart(year - 1, settings.month, settings.day), start, settings.paymentDate);
        if (settings.kind == 52)
            addWeeks(*node, year, *start, *end, settings);
        else
            addMonthPeriods(*node, year, settings);
        section->children.push_back(std::move(node));
        madeYear = true;
    }

    const platform::Predicate undated
        = vqAndPredicate(vqActivePredicate(),
                         platform::Predicate::fromFormat(u"%K == nil AND busy == false", {key}));
    // The undated node appears when such documents exist, and also when no year was made, so the
    // section is never without a child. The count is skipped in the second case.
    if (!madeYear || vqCount(moc, DocumentSchema::entityName.toString(), undated) >= 1) {
        auto node = std::make_shared<QKTreeObject>(vqLocalized(QStringLiteral("no-date")));
        node->imageName = QStringLiteral("FolderTemplate");
        node->setUid(QStringLiteral("journal/others"));
        node->predicate = undated;
        node->sorting = qkSortByDate();
        section->children.push_back(std::move(node));
    }
    return section;
}
