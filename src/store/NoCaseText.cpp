#include "store/NoCaseText.h"

#include "store/Utf8Text.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

bool IsAscii(std::string_view s) {
    for (char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// A LIKE pattern decoded and folded once, reused for every row of a statement.
struct CompiledPattern {
    enum Kind : char32_t { kAny = 0xFFFFFFFF, kOne = 0xFFFFFFFE };
    std::vector<char32_t> items;
};

CompiledPattern Compile(std::string_view pattern, char32_t escape) {
    CompiledPattern p;
    p.items.reserve(pattern.size());
    char32_t cp = 0;
    for (std::size_t i = 0; i < pattern.size();) {
        i += DecodeUtf8(pattern, i, cp);
        if (escape != 0 && cp == escape && i < pattern.size()) {
            i += DecodeUtf8(pattern, i, cp);
            p.items.push_back(FoldCase(cp));
        } else if (cp == '%') {
            if (p.items.empty() || p.items.back() != CompiledPattern::kAny) {
                p.items.push_back(CompiledPattern::kAny);
            }
        } else if (cp == '_') {
            p.items.push_back(CompiledPattern::kOne);
        } else {
            p.items.push_back(FoldCase(cp));
        }
    }
    return p;
}

// Greedy matching with back-tracking to the last "%": linear for the usual "%text%".
bool Match(const CompiledPattern& p, std::string_view text) {
    thread_local std::vector<char32_t> folded;
    folded.clear();
    char32_t cp = 0;
    for (std::size_t i = 0; i < text.size();) {
        i += DecodeUtf8(text, i, cp);
        folded.push_back(FoldCase(cp));
    }
    const auto& items = p.items;
    std::size_t pi = 0;
    std::size_t ti = 0;
    std::size_t starPi = SIZE_MAX;
    std::size_t starTi = 0;
    while (ti < folded.size()) {
        if (pi < items.size() && items[pi] == CompiledPattern::kAny) {
            starPi = pi++;
            starTi = ti;
        } else if (pi < items.size() &&
                   (items[pi] == CompiledPattern::kOne || items[pi] == folded[ti])) {
            ++pi;
            ++ti;
        } else if (starPi != SIZE_MAX) {
            pi = starPi + 1;
            ti = ++starTi;
        } else {
            return false;
        }
    }
    while (pi < items.size() && items[pi] == CompiledPattern::kAny) {
        ++pi;
    }
    return pi == items.size();
}

std::string_view TextArg(sqlite3_value* v) {
    const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return {data ? data : "", static_cast<std::size_t>(sqlite3_value_bytes(v))};
}

void LikeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // like(pattern, text [, escape])
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
    }
    char32_t escape = 0;
    if (argc == 3) {
        const std::string_view e = TextArg(argv[2]);
        if (e.empty() || CountChars(e) != 1) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
        DecodeUtf8(e, 0, escape);
    }
    auto* compiled = static_cast<CompiledPattern*>(sqlite3_get_auxdata(ctx, 0));
    if (compiled == nullptr) {
        compiled = new CompiledPattern(Compile(TextArg(argv[0]), escape));
        sqlite3_set_auxdata(ctx, 0, compiled,
                            [](void* p) { delete static_cast<CompiledPattern*>(p); });
        // SQLite may drop the cache at once; it then owns and frees the pattern.
        compiled = static_cast<CompiledPattern*>(sqlite3_get_auxdata(ctx, 0));
        if (compiled == nullptr) {
            sqlite3_result_int(ctx, LikeNoCase(TextArg(argv[0]), TextArg(argv[1]), escape));
            return;
        }
    }
    sqlite3_result_int(ctx, Match(*compiled, TextArg(argv[1])) ? 1 : 0);
}

int CollateNoCase(void*, int na, const void* a, int nb, const void* b) {
    return CompareNoCase({static_cast<const char*>(a), static_cast<std::size_t>(na)},
                         {static_cast<const char*>(b), static_cast<std::size_t>(nb)});
}

} // namespace

int CompareNoCase(std::string_view a, std::string_view b) {
    if (IsAscii(a) && IsAscii(b)) {
        const std::size_t n = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < n; ++i) {
            const auto ca = FoldCase(static_cast<unsigned char>(a[i]));
            const auto cb = FoldCase(static_cast<unsigned char>(b[i]));
            if (ca != cb) {
                return ca < cb ? -1 : 1;
            }
        }
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    }
    std::size_t i = 0;
    std::size_t j = 0;
    char32_t ca = 0;
    char32_t cb = 0;
    while (i < a.size() && j < b.size()) {
        i += DecodeUtf8(a, i, ca);
        j += DecodeUtf8(b, j, cb);
        ca = FoldCase(ca);
        cb = FoldCase(cb);
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
    }
    if (i < a.size()) {
        return 1;
    }
    return j < b.size() ? -1 : 0;
}

bool LikeNoCase(std::string_view pattern, std::string_view text, char32_t escape) {
    return Match(Compile(pattern, escape), text);
}

int InstallNoCaseText(sqlite3* db) {
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    int rc = sqlite3_create_collation(db, "NOCASE", SQLITE_UTF8, nullptr, CollateNoCase);
    if (rc == SQLITE_OK) {
        rc = sqlite3_create_function(db, "like", 2, flags, nullptr, LikeFunction, nullptr, nullptr);
    }
    if (rc == SQLITE_OK) {
        rc = sqlite3_create_function(db, "like", 3, flags, nullptr, LikeFunction, nullptr, nullptr);
    }
    return rc;
}
