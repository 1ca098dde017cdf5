/*
 * Recognises dates with one large expression per mode, assembled from ten templates whose
 * placeholders become named groups. The group names carry the template's position, which is how
 * dateOfMatch() learns which template matched and which groups hold day, month and year. Month
 * names pass through the same normalisation when the table is built and when a match is looked up.
 * Two-digit years are completed by fullYear(), and matches that yield no date are dropped before
 * the callback and the result see them.
 */
#include "Import/Analyze/receipt-parser-date.h"

#include "Cocoa/qk-regex.h"
#include "Platform/QebKit/qeb-assert.h"
#include "Platform/QebKit/qeb-dates.h"

#include <QDate>
#include <QHash>
#include <algorithm>
#include <array>
#include <initializer_list>

namespace {
// Month names by month, lower case. "märz" is written decomposed (a + U+0308), the other
// accented names precomposed; both forms of every name are recognised.
const std::array<std::initializer_list<const char16_t *>, 12> monthNames {{
    {u"jan", u"jän", u"januar", u"jänner", u"janner", u"january", u"janvier", u"janv", u"enero",
     u"gennaio", u"genn", u"januari"},
    {u"feb", u"februar", u"february", u"février", u"févr", u"fév", u"febrero", u"febbraio",
     u"febbr", u"februari"},
    {u"mrz", u"ma\u0308rz", u"marz", u"march", u"mars", u"marzo", u"mar", u"mär", u"maart"},
    {u"apr", u"avr", u"april", u"avril", u"abril", u"abr", u"aprile"},
    {u"mai", u"may", u"mayo", u"maggio", u"magg", u"mei"},
    {u"jun", u"juni", u"juno", u"june", u"juin", u"junio", u"giugno"},
    {u"jul", u"juli", u"july", u"julei", u"juillet", u"julio", u"luglio"},
    {u"aug", u"august", u"août", u"agosto", u"augustus"},
    {u"sep", u"sept", u"september", u"septembre", u"septiembre", u"settembre", u"sett"},
    {u"0kt", u"okt", u"oct", u"oktober", u"october", u"octobre", u"octubre", u"ottobre", u"ott"},
    {u"nov", u"november", u"novembre", u"noviembre"},
    {u"dez", u"dec", u"dezember", u"december", u"décembre", u"déc", u"diciembre", u"dicembre",
     u"dic"},
}};

// A name as the month table keys it: lower case, precomposed.
QString monthKey(const QString &name)
{
    // Composing turns "a" followed by U+0308 into "ä", so both spellings of a name meet in one
    // key. Table and lookup must both use this function.
    return name.toLower().normalized(QString::NormalizationForm_C);
}

const QHash<QString, int> &monthTable()
{
    static const QHash<QString, int> table = [] {
        QHash<QString, int> result;
        for (int month = 1; month <= 12; ++month) {
            // Month numbers start at 1, which leaves 0 free to mean "unknown" in dateOfMatch().
            for (const char16_t *name : monthNames[month - 1])
                result.insert(monthKey(QString::fromUtf16(name)), month);
        }
        return result;
    }();
    return table;
}

QString monthNamePattern()
{
    QStringList names;
    for (auto it = monthTable().cbegin(); it != monthTable().cend(); ++it) {
        // The text is searched as it stands, so the pattern needs the decomposed form as well. For
        // names without accents both forms are equal, and the check below keeps the second one
        // out.
        for (const QString &form : {it.key(), it.key().normalized(QString::NormalizationForm_D)}) {
            if (!names.contains(form))
                names.append(form);
        }
    }
    // Longest first and then by text: a fixed order, the longer name tried first.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    for (QString &name : names)
        name = QKRegex::escapedPattern(name);
    return names.join(u'|');
}

const QHash<QString, QString> &placeholders()
{
    // The alternatives inside a value rely on the named group that buildExpression() puts around
    // them. Trying the short form first does no harm: in "2024-01-15" the day first matches "1",
    // the digit after it is refused, and the search backs up to "15".
    static const QHash<QString, QString> table {
        {QStringLiteral("YEAR"), QStringLiteral("[0-9]{4}|[0-9]{2}")},
        {QStringLiteral("YEARSHORT"), QStringLiteral("[0-9]{2}")},
        {QStringLiteral("YEARFULL"), QStringLiteral("[0-9]{4}")},
        {QStringLiteral("MONTH"), QStringLiteral("0?[1-9] | 1[012]")},
        {QStringLiteral("MONTHNAME"), monthNamePattern()},
        {QStringLiteral("DAY"), QStringLiteral("0?[1-9] | [12][0-9] | 3[01]")},
    };
    return table;
}

// White space inside a template is not significant; "\ " is a literal space.
const std::array<const char16_t *, 10> europeanTemplates {
    uR"({DAY} \ *\.\ * {MONTH} \ *\.\ * {YEAR})",
    uR"({DAY} \ *\-\ * {MONTH} \ *\-\ * {YEARFULL})",
    uR"({YEARFULL} \ *\-\ * {MONTH} \ *\-\ * {DAY})",
    uR"({DAY} \ *\.\ * {MONTHNAME} \ *\.?\ * {YEAR})",
    uR"({MONTHNAME} \ + {DAY}(st|nd|rd|th)? \ * [\.\,] \ *  {YEAR})",
    uR"({DAY} \ * {MONTHNAME} \.? \ *  {YEAR})",
    uR"({DAY} \ */\ * {MONTH} \ */\ * {YEAR})",
    uR"({MONTH} \ */\ * {DAY} \ */\ * {YEAR})",
    uR"({DAY} \ *\.\ * {MONTH} \  {YEARSHORT})",
    uR"({DAY} \ * {MONTHNAME} \ *[\'’]\ *  {YEAR})",
};

// Swaps the two slash templates, so the order decides ambiguous dates: "03/04/2024" is 3 April in
// European mode and 4 March in USA mode. Both templates remain in both modes, so European mode
// still reads "12/25/2024" as 25 December, because 25 cannot be a month.
std::array<const char16_t *, 10> usaTemplates()
{
    std::array<const char16_t *, 10> templates = europeanTemplates;
    std::swap(templates[6], templates[7]);
    return templates;
}

// Each placeholder becomes the group "<i>-<NAME>", each template the group "<i>"; a date must
// not touch a digit on either side.
QKRegex buildExpression(const std::array<const char16_t *, 10> &templates)
{
    QStringList wrapped;
    for (int i = 0; i < int(templates.size()); ++i) {
        QString text = QString::fromUtf16(templates[i]);
        for (auto it = placeholders().cbegin(); it != placeholders().cend(); ++it) {
            // The braces belong to the search text, so {YEAR} does not touch {YEARFULL} or
            // {YEARSHORT}, and the hash's arbitrary order does not matter. The index keeps group
            // names distinct between templates: DAY in template 3 becomes "3-DAY".
            text.replace(
                u'{' + it.key() + u'}',
                QStringLiteral("    (?<%1-%2>\n      %3\n    )").arg(i).arg(it.key(), it.value()));
        }
        wrapped.append(QStringLiteral("(?<%1>\n%2\n  )").arg(i).arg(text));
    }
    // Without the first condition "112.3.2024" would be read as 12.3.2024 from its second digit
    // on. The line break after each # comment ends it; the last comment runs to the end of the
    // pattern.
    return QKRegex(QStringLiteral("(?<![[0-9]])  # Not prefixed by\n(?:")
                   + wrapped.join(QStringLiteral(" | "))
                   + QStringLiteral(")\n(?![[0-9]])   # Not suffixed by"));
}

const QKRegex &expression(bool modeUSA)
{
    // Both expressions are built on the first call, whichever mode it asks for.
    static const QKRegex european = buildExpression(europeanTemplates);
    static const QKRegex usa = buildExpression(usaTemplates());
    return modeUSA ? usa : european;
}

int currentYear()
{
    // Once per process, like the tables.
    static const int year = QDate::currentDate().year();
    return year;
}

std::optional<QDateTime> dateOfMatch(const QKRegexMatch &match)
{
    int index = -1;
    // The bound has to equal the number of templates. Groups of templates that did not match are
    // absent or empty, so the first one with text is the template that matched.
    for (int i = 0; i < 10 && index < 0; ++i) {
        if (!match.stringForGroupName(QString::number(i)).value_or(QString()).isEmpty())
            index = i;
    }
    if (index < 0)
        return std::nullopt;
    const QString prefix = QString::number(index) + u'-';
    const auto group
        = [&](const char *name) { return match.stringForGroupName(prefix + QLatin1String(name)); };

    // Day and month stay 0 unless a group supplies them. A template has either MONTH or MONTHNAME,
    // so the two branches below do not compete.
    int day = 0;
    int month = 0;
    if (const auto text = group("DAY"); text && !text->isEmpty())
        day = text->toInt();
    if (const auto text = group("MONTH"); text && !text->isEmpty())
        month = text->toInt();
    if (const auto text = group("MONTHNAME"); text && !text->isEmpty()) {
        // value() gives 0 for a name that is not in the table, which is logged.
        month = monthTable().value(monthKey(*text));
        if (month == 0)
            platform::logImportantAssertion("!!(monthOffset)");
    }
    // Each template uses exactly one of the three year placeholders. The chain depends on a
    // missing group giving no value, since an empty text would end it early and leave the year at
    // 0.
    std::optional<QString> yearText = group("YEAR");
    if (!yearText)
        yearText = group("YEARFULL");
    if (!yearText)
        yearText = group("YEARSHORT");
    int year = 0;
    if (yearText && !yearText->isEmpty())
        year = QKReceiptParserDate::fullYear(yearText->toInt(), currentYear());
    return platform::dateWithYear(year, month, day);
}
} // namespace

int QKReceiptParserDate::fullYear(int year, int currentYear)
{
    if (year > 99)
        return year;
    // Integer division drops the last two digits: 2026 gives 2000. The limit below is then 27, so
    // 85 lies above it and becomes 2000 - 100 + 85 = 1985.
    const int century = currentYear / 100 * 100;
    const int lastOfThisCentury = (currentYear % 100 + 1) % 100;
    return year > lastOfThisCentury ? century - 100 + year : century + year;
}

QList<QDateTime> QKReceiptParserDate::findDatesInText(const QString &text, bool modeUSA,
                                                      const Block &block)
{
    QList<QDateTime> dates;
    if (text.isEmpty())
        return dates;
    // The expression ignores case, so it runs on the text itself and its ranges are the text's.
    expression(modeUSA).enumerateMatchesInString(text, [&](const QKRegexMatch &match, bool &) {
        const std::optional<QDateTime> date = dateOfMatch(match);
        // Skips only this match, before the callback sees it; the search continues behind it.
        if (!date)
            return;
        if (block)
            block(text, match.range(), *date);
        dates.append(*date);
    });
    return dates;
}
