// Typing into a contact box of a library with 20,000 contacts: per keystroke the completion
// (the first title beginning with the typed text) and the drop-down list (every title
// containing it), ignoring case and diacritics. Ours runs over the titles folded once when the
// list is loaded; the reference asks SQLite the same two questions with the store's own folding
// function, in the same run.
#include "Platform/Store/store-sql-functions.h"
#include "SidebarRight/Props/combo-completion.h"
#include "support/ratio.h"

#include <QCoreApplication>
#include <QStringList>
#include <iostream>
#include <sqlite3.h>

namespace {

constexpr int contactCount = 20000;

// Company-like titles with umlauts and accents, reproducible.
QStringList contactTitles()
{
    const QStringList first {QStringLiteral("Müller"),   QStringLiteral("Schäfer"),
                             QStringLiteral("Meyer"),    QStringLiteral("Café"),
                             QStringLiteral("Bäckerei"), QStringLiteral("Nord"),
                             QStringLiteral("Öko"),      QStringLiteral("Straßen"),
                             QStringLiteral("Weiß"),     QStringLiteral("Élan")};
    const QStringList second {QStringLiteral("bau"),    QStringLiteral("technik"),
                              QStringLiteral("handel"), QStringLiteral("logistik"),
                              QStringLiteral("design"), QStringLiteral("service"),
                              QStringLiteral("werke"),  QStringLiteral("médias")};
    const QStringList forms {QStringLiteral("GmbH"), QStringLiteral("AG"), QStringLiteral("KG"),
                             QStringLiteral("& Co."), QStringLiteral("e.K.")};
    QStringList titles;
    titles.reserve(contactCount);
    for (int i = 0; i < contactCount; ++i)
        titles.append(first.at(i % first.size()) + second.at((i / 10) % second.size())
                      + QLatin1Char(' ') + forms.at((i / 80) % forms.size()) + QLatin1Char(' ')
                      + QString::number(i));
    return titles;
}

// One word typed letter by letter, then another.
const QStringList keystrokes {QStringLiteral("m"),    QStringLiteral("mü"),   QStringLiteral("mül"),
                              QStringLiteral("müll"), QStringLiteral("s"),    QStringLiteral("sc"),
                              QStringLiteral("sch"),  QStringLiteral("schä"), QStringLiteral("e"),
                              QStringLiteral("el")};

struct Reference
{
    sqlite3 *db = nullptr;
    sqlite3_stmt *complete = nullptr;
    sqlite3_stmt *filter = nullptr;

    Reference()
    {
        sqlite3_open(":memory:", &db);
        platform::registerStoreFunctions(db);
        sqlite3_exec(db, "CREATE TABLE contact (title TEXT)", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO contact (title) VALUES (?)", -1, &insert, nullptr);
        for (const QString &title : contactTitles()) {
            const QByteArray utf8 = title.toUtf8();
            sqlite3_bind_text(insert, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        // Folded begins-with and contains, as "BEGINSWITH[cd]" and "CONTAINS[cd]" ask.
        sqlite3_prepare_v2(db,
                           "SELECT title FROM contact WHERE substr(folvara_fold(title, 3), 1, "
                           "length(folvara_fold(?1, 3))) = folvara_fold(?1, 3) ORDER BY rowid "
                           "LIMIT 1",
                           -1, &complete, nullptr);
        sqlite3_prepare_v2(db,
                           "SELECT title FROM contact WHERE instr(folvara_fold(title, 3), "
                           "folvara_fold(?1, 3)) > 0 ORDER BY rowid",
                           -1, &filter, nullptr);
    }
    ~Reference()
    {
        sqlite3_finalize(complete);
        sqlite3_finalize(filter);
        sqlite3_close(db);
    }
    // The completion's title and the number of listed titles.
    std::pair<QString, int> keystroke(const QString &typed)
    {
        const QByteArray utf8 = typed.toUtf8();
        QString first;
        sqlite3_bind_text(complete, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(complete) == SQLITE_ROW)
            first = QString::fromUtf8(
                reinterpret_cast<const char *>(sqlite3_column_text(complete, 0)));
        sqlite3_reset(complete);
        int listed = 0;
        sqlite3_bind_text(filter, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        QStringList titles; // taken as the box would take them
        while (sqlite3_step(filter) == SQLITE_ROW) {
            titles.append(
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(filter, 0))));
            ++listed;
        }
        sqlite3_reset(filter);
        return {first, listed};
    }
};

void BM_ComboKeystroke(benchmark::State &state)
{
    QKComboCompletion completion;
    completion.setTitles(contactTitles());
    int i = 0;
    for (auto _ : state) {
        const QString &typed = keystrokes.at(i++ % keystrokes.size());
        completion.setPartialString(std::nullopt);
        benchmark::DoNotOptimize(completion.completedString(typed));
        benchmark::DoNotOptimize(completion.offeredTitles());
    }
}

void BM_ComboKeystrokeSqlite(benchmark::State &state)
{
    Reference reference;
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(reference.keystroke(keystrokes.at(i++ % keystrokes.size())));
}

BENCHMARK(BM_ComboKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComboKeystrokeSqlite)->Unit(benchmark::kMillisecond);

// Both answer the same: the same first title and as many listed titles for every keystroke.
bool sameAnswers()
{
    QKComboCompletion completion;
    completion.setTitles(contactTitles());
    Reference reference;
    bool same = true;
    for (const QString &typed : keystrokes) {
        completion.setPartialString(std::nullopt);
        const std::optional<QString> completed = completion.completedString(typed);
        const qsizetype offered = completion.offeredIndexes().size();
        const auto [first, listed] = reference.keystroke(typed);
        // The completion fills in only where the title begins with the typed letters themselves.
        const QString expected = first.toLower().startsWith(typed.toLower())
            ? typed + first.mid(typed.size())
            : QString();
        if (listed != offered || completed.value_or(QString()) != expected) {
            std::cout << "differs for \"" << typed.toStdString() << "\": " << offered
                      << " listed against " << listed << "\n";
            same = false;
        }
    }
    return same;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!sameAnswers())
        return 1;
    return bench::runWithGoals(
        argc, argv, {{"combo-keystroke", "BM_ComboKeystroke", "BM_ComboKeystrokeSqlite", "<=", 1}});
}
