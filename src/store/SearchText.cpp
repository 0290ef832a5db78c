#include "store/SearchText.h"

#include "store/Utf8Text.h"

#include <sqlite3.h>

namespace {

constexpr char32_t kPrivateBase = 0x10FF00;
constexpr char32_t kUndecodableFirst = 0xDC80;
constexpr char32_t kUndecodableLast = 0xDCFF;

// The bytes as like() and the collation see them: the whole value, NULs included.
std::string_view TextArg(sqlite3_value* v) {
    const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return {data ? data : "", static_cast<std::size_t>(sqlite3_value_bytes(v))};
}

void FoldFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::string folded = SearchFold(TextArg(argv[0]));
    sqlite3_result_text(ctx, folded.data(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

void TitleKeyFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_int64(ctx, SearchTitleKey(TextArg(argv[0])));
}

} // namespace

char32_t SearchFoldCodePoint(char32_t cp) {
    if (cp == 0) {
        return kPrivateBase;
    }
    if (cp >= kUndecodableFirst && cp <= kUndecodableLast) {
        return kPrivateBase + (cp - 0xDC00);
    }
    return FoldCase(cp);
}

std::string SearchFold(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    char32_t cp = 0;
    for (std::size_t i = 0; i < text.size();) {
        i += DecodeUtf8(text, i, cp);
        AppendUtf8(out, SearchFoldCodePoint(cp));
    }
    return out;
}

std::int64_t SearchTitleKey(std::string_view text) {
    // FNV-1a over the folded characters, four bytes each; the same folding as
    // CompareNoCase (an undecodable byte is its own character there too).
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    char32_t cp = 0;
    for (std::size_t i = 0; i < text.size();) {
        i += DecodeUtf8(text, i, cp);
        const char32_t folded = FoldCase(cp);
        for (int shift = 0; shift < 32; shift += 8) {
            hash ^= (folded >> shift) & 0xFF;
            hash *= 0x100000001b3ULL;
        }
    }
    return static_cast<std::int64_t>(hash);
}

int InstallSearchFunctions(sqlite3* db) {
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    int rc = sqlite3_create_function(db, "search_fold", 1, flags, nullptr, FoldFunction, nullptr,
                                     nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_create_function(db, "search_title_key", 1, flags, nullptr, TitleKeyFunction,
                                     nullptr, nullptr);
    }
    return rc;
}
