#pragma once

// Shared by the benchmark programs: timing, and the bare SQLite read the store is
// measured against.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

inline double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best of several runs of once(), which returns its own time.
inline double Best(int runs, const std::function<double()>& once) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        best = std::min(best, once());
    }
    return best;
}

// One statement read with the bare SQLite API, every column taken into owned strings as
// the query objects do.
inline std::size_t ReadBare(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
    std::size_t total = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        std::string text[5];
        const int columns[5] = {3, 4, 5, 6, 9};
        for (int k = 0; k < 5; ++k) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, columns[k]));
            text[k].assign(t ? t : "",
                           static_cast<std::size_t>(sqlite3_column_bytes(s, columns[k])));
        }
        total += text[1].size() + static_cast<std::size_t>(sqlite3_column_int(s, 0));
        total += static_cast<std::size_t>(sqlite3_column_int(s, 1) + sqlite3_column_int(s, 2));
        total += static_cast<std::size_t>(sqlite3_column_int64(s, 7) > 0);
        total += static_cast<std::size_t>(sqlite3_column_double(s, 8) > 0);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return total;
}
