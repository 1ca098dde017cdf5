#pragma once

#include <sqlite3.h>
#include <string>

namespace bench {

// The table of the store's file with the most rows: the one table per record hierarchy that
// the reference jobs read raw.
inline std::string largestTable(sqlite3 *db)
{
    std::string table;
    sqlite3_stmt *list = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table'", -1, &list, nullptr);
    long long most = -1;
    while (sqlite3_step(list) == SQLITE_ROW) {
        const std::string name = reinterpret_cast<const char *>(sqlite3_column_text(list, 0));
        sqlite3_stmt *count = nullptr;
        const std::string sql = "SELECT count(*) FROM \"" + name + "\"";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &count, nullptr) == SQLITE_OK
            && sqlite3_step(count) == SQLITE_ROW && sqlite3_column_int64(count, 0) > most) {
            most = sqlite3_column_int64(count, 0);
            table = name;
        }
        sqlite3_finalize(count);
    }
    sqlite3_finalize(list);
    return table;
}

} // namespace bench
