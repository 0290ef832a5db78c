// The search index gives exactly the rows of the plain scan, stays right through every
// write and through a build interrupted half-way, notices when it is out of date, and
// makes programs without its functions fail on writes instead of corrupting it.
#include "store/SearchIndex.h"
#include "store/NoCaseText.h"
#include "store/QuerySets.h"
#include "store/SearchPlan.h"
#include "store/SearchText.h"
#include "store/Statements.h"
#include "store/TestSupport.h"
#include "store/Utf8Text.h"

#include <QChar>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr SearchKind kAllKinds[] = {SearchKind::Key, SearchKind::Title, SearchKind::Author,
                                    SearchKind::Path, SearchKind::TitleExact};

// Words of several scripts, with wildcards, quotes and undecodable bytes in them.
const char* const kWords[] = {"report",
                              "R\xC3\xA9sum\xC3\xA9",
                              "R\xC3\x89SUM\xC3\x89", // Résumé RÉSUMÉ
                              "\xC3\xA9"
                              "cole",
                              "\xC3\x89"
                              "COLE",
                              "\xC3\x84rger", // école ÉCOLE Ärger
                              "\xC3\xA4pfel",
                              "\xC3\x84PFEL",                             // äpfel ÄPFEL
                              "\xCE\x94\xCE\xAD\xCE\xBB\xCF\x84\xCE\xB1", // Δέλτα
                              "\xCE\x94\xCE\x88\xCE\x9B\xCE\xA4\xCE\x91", // ΔΈΛΤΑ
                              "\xD0\x94\xD0\xBE\xD0\xBC",
                              "\xD0\xB4\xD0\xBE\xD0\xBC",                         // Дом дом
                              "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0", // Москва
                              "\xE6\x9D\xB1\xE4\xBA\xAC\xE9\x83\xBD",             // 東京都
                              "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",             // 日本語
                              "stra\xC3\x9F"
                              "e",
                              "STRASSE", // straße
                              "50%",
                              "off_by_one",
                              "it's",
                              "O'Brien",
                              "\"quoted\"",
                              "x",
                              "ab",
                              "a\xFF\xFE"
                              "b",
                              "caf\xC3",
                              "\xE9t\xE9",
                              "Photos",
                              "2023",
                              "notes"};

std::string Word(std::mt19937& rng) {
    return kWords[rng() % std::size(kWords)];
}

std::string Words(std::mt19937& rng, int count, const char* separator) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += (i == 0 ? "" : separator) + Word(rng);
    }
    return text;
}

std::vector<FileInfoRecord> Corpus(int count, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<FileInfoRecord> rows(static_cast<std::size_t>(count));
    for (auto& r : rows) {
        r.nClassId = static_cast<std::int32_t>(rng() % 7);
        r.chTitle = Words(rng, static_cast<int>(rng() % 4), " ");
        r.chKey = Words(rng, static_cast<int>(rng() % 3), ", ");
        r.chAuthor = Words(rng, static_cast<int>(rng() % 2), " ");
        const int depth = rng() % 10 == 0 ? 60 : 1 + static_cast<int>(rng() % 4);
        r.chPath = "/home/" + Words(rng, depth, "/") + ".txt";
    }
    return rows;
}

std::u32string CodePoints(std::string_view text) {
    std::u32string out;
    char32_t cp = 0;
    for (std::size_t i = 0; i < text.size();) {
        i += DecodeUtf8(text, i, cp);
        out += cp;
    }
    return out;
}

// Undecodable bytes go back to the very bytes they came from.
std::string Encode(const std::u32string& cps) {
    std::string out;
    for (char32_t cp : cps) {
        if (cp >= 0xDC80 && cp <= 0xDCFF) { // back to the byte it came from
            out += static_cast<char>(cp - 0xDC00);
        } else {
            AppendUtf8(out, cp);
        }
    }
    return out;
}

bool Undecodable(char32_t cp) {
    return cp >= 0xDC80 && cp <= 0xDCFF;
}

// Letter case changed, undecodable bytes kept.
std::string Upper(std::string_view text) {
    std::u32string cps = CodePoints(text);
    for (char32_t& cp : cps) {
        cp = Undecodable(cp) ? cp : QChar::toUpper(cp);
    }
    return Encode(cps);
}

// Every text column of a row, whole, as SQLite holds it.
struct RawRow {
    std::int64_t id = 0;
    std::string texts[4]; // chKey, chTitle, chAuthor, chPath
};

std::string ColumnText(sqlite3_stmt* s, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    return {text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(s, column))};
}

class SearchIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        CopyTemplate("FileInfo1.fif", m_path);
        m_set.SetLibraryPath(m_path);
        ASSERT_EQ(m_set.OpenLibrary(), kStatusOk);
        ASSERT_EQ(m_set.OpenRows(), kStatusOk);
    }

    void Insert(const std::vector<FileInfoRecord>& rows) {
        ASSERT_EQ(m_set.OpenRows(), kStatusOk);
        std::int32_t next = m_set.NextNewId();
        for (const auto& row : rows) {
            m_set.m_record = row;
            m_set.m_record.nId = next;
            m_set.m_record.nIndex = next++;
            ASSERT_EQ(m_set.Insert(), kStatusOk) << m_set.LastError();
        }
    }

    // Changes the row with that id through the store.
    template <typename Change> void Update(std::int32_t id, Change change) {
        CFileInfoSet set(FillIds(kLinkById, {id}));
        set.SetLibraryPath(m_path);
        ASSERT_EQ(set.OpenLibrary(), kStatusOk);
        ASSERT_EQ(set.OpenRows(), kStatusOk);
        ASSERT_EQ(set.MoveFirst(), kStatusOk) << id;
        change(set.m_record);
        ASSERT_EQ(set.Update(), kStatusOk) << set.LastError();
    }

    void Delete(std::int32_t id) {
        CFileInfoSet set(FillIds(kLinkById, {id}));
        set.SetLibraryPath(m_path);
        ASSERT_EQ(set.OpenLibrary(), kStatusOk);
        ASSERT_EQ(set.OpenRows(), kStatusOk);
        ASSERT_EQ(set.MoveFirst(), kStatusOk) << id;
        ASSERT_EQ(set.Delete(), kStatusOk) << set.LastError();
    }

    std::vector<std::int64_t> Ids(const SearchPlan& plan) {
        CFileInfoSet set(plan.statement);
        set.SetLibraryPath(m_path);
        for (const auto& p : plan.parameters) {
            set.BindText(p);
        }
        std::vector<std::int64_t> ids;
        const Outcome opened = OpenLibraryRows(set);
        EXPECT_TRUE(opened.Ok()) << plan.statement << ": " << opened.message;
        while (set.MoveNext() == kStatusOk) {
            ids.push_back(set.m_record.nId);
        }
        return ids;
    }

    SearchIndexState State() {
        SearchIndexStatus status;
        EXPECT_TRUE(InspectSearchIndex(m_set, status).Ok());
        return status.state;
    }

    // Builds in small steps, so that several steps run even on a small corpus.
    void BuildAll(int chunk = 97) {
        ASSERT_TRUE(ResetSearchIndex(m_set).Ok());
        bool complete = false;
        for (int steps = 0; !complete; ++steps) {
            ASSERT_LT(steps, 100000);
            const Outcome step = BuildSearchIndexStep(m_set, chunk, complete);
            ASSERT_TRUE(step.Ok()) << step.message;
        }
        ASSERT_EQ(State(), SearchIndexState::Ready);
    }

    // For every query and kind, the index plan gives the plain scan's ids in its order.
    // Returns how many of the searches the index answered.
    int ExpectSameAsPlain(const std::vector<std::string>& queries) {
        int indexed = 0;
        for (const std::string& query : queries) {
            for (SearchKind kind : kAllKinds) {
                const SearchPlan plan = PlanSearch(kind, query, true);
                indexed += plan.usesIndex ? 1 : 0;
                EXPECT_EQ(Ids(plan), Ids(PlanSearch(kind, query, false)))
                    << "kind " << static_cast<int>(kind) << " query \"" << query << "\"";
            }
        }
        return indexed;
    }

    std::vector<RawRow> ReadRaw() {
        std::vector<RawRow> rows;
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(m_set.Database(),
                                     "SELECT nId, chKey, chTitle, chAuthor, chPath FROM FileInfo "
                                     "ORDER BY nId",
                                     -1, &s, nullptr),
                  SQLITE_OK);
        while (sqlite3_step(s) == SQLITE_ROW) {
            RawRow row;
            row.id = sqlite3_column_int64(s, 0);
            for (int k = 0; k < 4; ++k) {
                row.texts[k] = ColumnText(s, k + 1);
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(s);
        return rows;
    }

    // Every column of every row, one after the other.
    std::vector<std::int64_t> Query(const std::string& sql, const std::string& parameter = {}) {
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(m_set.Database(), sql.c_str(), -1, &s, nullptr), SQLITE_OK)
            << sqlite3_errmsg(m_set.Database());
        if (!parameter.empty()) {
            sqlite3_bind_text(s, 1, parameter.data(), static_cast<int>(parameter.size()),
                              SQLITE_TRANSIENT);
        }
        std::vector<std::int64_t> values;
        int rc = SQLITE_OK;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            for (int k = 0; k < sqlite3_column_count(s); ++k) {
                values.push_back(sqlite3_column_int64(s, k));
            }
        }
        EXPECT_EQ(rc, SQLITE_DONE) << sqlite3_errmsg(m_set.Database());
        sqlite3_finalize(s);
        return values;
    }

    // The index holds exactly the rows now in the table: for every trigram of the folded
    // texts of those rows and of the rows given (rows as they were before changes, whose
    // trigrams must be gone), the index gives the rows that contain it, no more, no fewer;
    // every row has its title key and no other.
    void ExpectIndexExact(const std::vector<RawRow>& earlier = {}) {
        const std::vector<RawRow> rows = ReadRaw();
        std::vector<std::u32string> folded; // four per row
        std::set<std::u32string> trigrams;
        for (const auto* list : {&rows, &earlier}) {
            for (const RawRow& row : *list) {
                for (const auto& text : row.texts) {
                    const std::u32string cps = CodePoints(SearchFold(text));
                    for (std::size_t k = 0; k + 3 <= cps.size(); ++k) {
                        trigrams.insert(cps.substr(k, 3));
                    }
                    if (list == &rows) {
                        folded.push_back(cps);
                    }
                }
            }
        }
        ASSERT_FALSE(trigrams.empty());
        for (const std::u32string& trigram : trigrams) {
            std::vector<std::int64_t> expected;
            for (std::size_t r = 0; r < rows.size(); ++r) {
                for (std::size_t k = 0; k < 4; ++k) {
                    if (folded[r * 4 + k].find(trigram) != std::u32string::npos) {
                        expected.push_back(rows[r].id);
                        break;
                    }
                }
            }
            std::string match = "\"";
            for (char32_t cp : trigram) {
                match += cp == '"' ? "\"\"" : Encode({cp});
            }
            match += '"';
            EXPECT_EQ(Query("SELECT rowid FROM FileInfoSearch WHERE FileInfoSearch MATCH ? "
                            "ORDER BY rowid",
                            match),
                      expected)
                << match;
        }
        std::vector<std::int64_t> expectedKeys;
        for (const RawRow& row : rows) {
            expectedKeys.push_back(row.id);
            expectedKeys.push_back(SearchTitleKey(row.texts[1]));
        }
        EXPECT_EQ(Query("SELECT nId, nKey FROM FileInfoTitleKey ORDER BY nId, nKey"), expectedKeys);
    }

    TempDir m_dir;
    std::string m_path = m_dir / "FileInfo.fif";
    CFileInfoSet m_set;
};

// Fixed queries: short, wildcard-only, every script in other letter case, quotes,
// undecodable bytes, a NUL, and a very long text.
std::vector<std::string> FixedQueries() {
    std::vector<std::string> queries = {
        "",
        "a",
        "ab",
        "%",
        "_",
        "%%%",
        "___",
        "REPORT",
        "eport",
        "re%rt",
        "r_port",
        "\xC3\xA9"
        "COL",                                  // éCOL
        "R\xC3\xA9SUM",                         // RéSUM
        "\xC3\xA4RGER",                         // äRGER
        "\xCE\xB4\xCE\xAD\xCE\x9B",             // δέΛ
        "\xD0\xB4\xD0\x9E\xD0\x9C",             // дОМ
        "\xE6\x9D\xB1\xE4\xBA\xAC",             // 東京
        "\xE6\x9D\xB1\xE4\xBA\xAC\xE9\x83\xBD", // 東京都
        "STRA\xC3\x9F",                         // STRAß
        "50%",
        "0%/",
        "off_by",
        "IT'S",
        "o'brien",
        "\"quo",
        "ted\"",
        "\xFF\xFE",
        "a\xFF\xFE"
        "B",
        "CAF\xC3",
        "\xE9T\xE9",
        std::string("fore\0AFT", 8),
        "AFTER",
        "elsewhere",
        "/home/",
        ".txt",
        "photos/notes",
    };
    std::string longText;
    while (longText.size() < 10000) {
        longText += "photos/notes/";
    }
    queries.push_back(longText);
    return queries;
}

// Substrings of the corpus in other letter case, some with a wildcard put in; with the kind
// of the column each came from, so that a search of that kind must find its row.
struct Drawn {
    std::string text;
    SearchKind kind;
    std::int64_t id;
};

std::vector<Drawn> DrawQueries(const std::vector<RawRow>& rows, int count, unsigned seed) {
    std::mt19937 rng(seed);
    const SearchKind kinds[] = {SearchKind::Key, SearchKind::Title, SearchKind::Author,
                                SearchKind::Path};
    std::vector<Drawn> drawn;
    while (static_cast<int>(drawn.size()) < count) {
        const RawRow& row = rows[rng() % rows.size()];
        const std::size_t column = rng() % 4;
        std::u32string cps = CodePoints(row.texts[column]);
        if (cps.empty()) {
            continue;
        }
        const std::size_t start = rng() % cps.size();
        std::u32string part = cps.substr(start, 1 + rng() % 8);
        for (char32_t& cp : part) {
            if (rng() % 2 == 0 && !Undecodable(cp)) {
                cp = QChar::toUpper(cp);
            }
        }
        if (rng() % 4 == 0) {
            part[rng() % part.size()] = '_';
        }
        if (rng() % 4 == 0) {
            part.insert(rng() % (part.size() + 1), 1, '%');
        }
        drawn.push_back({Encode(part), kinds[column], row.id});
        if (column == 1 && rng() % 3 == 0) {
            drawn.push_back({Upper(row.texts[1]), SearchKind::TitleExact, row.id});
        }
    }
    return drawn;
}

} // namespace

TEST(SearchText, FoldAndTitleKeyFollowTheNoCaseComparison) {
    const std::pair<std::string, std::string> equal[] = {
        {"Report", "rEPORT"},
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89"},               // Été éTÉ
        {"\xD0\x94\xD0\xBE\xD0\xBC", "\xD0\xB4\xD0\x9E\xD0\x9C"}, // Дом дОМ
        {"\xE1\xBA\x9E", "\xC3\x9F"},                             // ẞ ß
        {"a\xFF"
         "b",
         "A\xFF"
         "B"},                                            // an undecodable byte
        {std::string("x\0Y", 3), std::string("X\0y", 3)}, // a NUL inside
    };
    for (const auto& [a, b] : equal) {
        ASSERT_EQ(CompareNoCase(a, b), 0) << a;
        EXPECT_EQ(SearchTitleKey(a), SearchTitleKey(b)) << a;
        EXPECT_EQ(SearchFold(a), SearchFold(b)) << a;
        // Always valid UTF-8 without NUL: decoding gives no undecodable byte and no NUL.
        for (char32_t cp : CodePoints(SearchFold(a))) {
            EXPECT_FALSE(cp == 0 || Undecodable(cp)) << a;
        }
    }
    const std::pair<std::string, std::string> different[] = {
        {"abc", "abd"}, {"e", "\xC3\xA9"}, {"ab", std::string("a\0b", 3)}, {"\xFF", "\xFE"}};
    for (const auto& [a, b] : different) {
        ASSERT_NE(CompareNoCase(a, b), 0) << a;
        EXPECT_NE(SearchTitleKey(a), SearchTitleKey(b)) << a;
        EXPECT_NE(SearchFold(a), SearchFold(b)) << a;
    }
}

TEST(SearchText, MatchExpressionTakesTheTrigramsOfLiteralRuns) {
    struct Case {
        std::string text;
        std::string expression;
    };
    const Case cases[] = {
        {"", ""},
        {"ab", ""},
        {"ab%cd_ef", ""},
        {"%%%", ""},
        {"AbC", "\"abc\""},
        {"x%ABCD", "\"abc\" AND \"bcd\""},
        {"abcabc", "\"abc\" AND \"bca\" AND \"cab\""},
        {"a\"b", "\"a\"\"b\""},
        {"\xC3\x89T\xC3\x89", "\"\xC3\xA9t\xC3\xA9\""}, // ÉTÉ → "été"
        {"a\xFF"
         "b",
         "\"a\xF4\x8F\xBF\xBF"
         "b\""}, // the byte as U+10FFFF
        {std::string("a\0b", 3), "\"a\xF4\x8F\xBC\x80"
                                 "b\""}, // NUL as U+10FF00
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SearchMatchExpression(c.text), c.expression) << c.text;
    }
    // A long text asks for a bounded number of distinct trigrams, spread from its start to
    // its end.
    std::string longText;
    for (int i = 0; i < 2000; ++i) {
        longText += "w" + std::to_string(i) + " ";
    }
    const std::string expression = SearchMatchExpression(longText);
    std::vector<std::string> terms;
    for (std::size_t at = 0; at < expression.size();) {
        const std::size_t end = expression.find(" AND ", at);
        terms.push_back(expression.substr(at, end == std::string::npos ? end : end - at));
        at = end == std::string::npos ? expression.size() : end + 5;
    }
    EXPECT_EQ(terms.size(), kMaxSearchTrigrams);
    EXPECT_EQ(std::set<std::string>(terms.begin(), terms.end()).size(), terms.size());
    EXPECT_EQ(terms.front(), "\"w0 \"");
    const std::string last = terms.back().substr(1, 3);
    EXPECT_GT(longText.find(last), longText.size() / 2) << last;
}

TEST_F(SearchIndexTest, AnswersEqualThePlainScanForEveryKind) {
    // Values the store cannot write (a NUL inside) come in before the index exists.
    ExecSql(m_path, "INSERT INTO FileInfo (nId, chTitle, chKey, chPath) VALUES "
                    "(900000, 'nul' || char(0) || 'Inside', 'before' || char(0) || 'AFTER', "
                    "'/p/' || char(0) || '/x')");
    Insert(Corpus(2000, 7));
    EXPECT_EQ(State(), SearchIndexState::Missing);
    BuildAll(1000);

    const std::vector<RawRow> rows = ReadRaw();
    std::vector<std::string> queries = FixedQueries();
    queries.push_back(std::string("NUL\0inside", 10));
    for (const Drawn& d : DrawQueries(rows, 150, 11)) {
        // Sanity of the corpus: the row the text was drawn from is found.
        const auto found = Ids(PlanSearch(d.kind, d.text, true));
        EXPECT_NE(std::find(found.begin(), found.end(), d.id), found.end()) << d.text;
        queries.push_back(d.text);
    }
    const int indexed = ExpectSameAsPlain(queries);
    EXPECT_GT(indexed, static_cast<int>(queries.size())); // more than one kind per query
}

TEST_F(SearchIndexTest, PlansSeekRowsInIdOrderWithoutScanOrSort) {
    Insert(Corpus(20, 3));
    BuildAll();
    for (SearchKind kind : kAllKinds) {
        const SearchPlan plan = PlanSearch(kind, "report", true);
        ASSERT_TRUE(plan.usesIndex);
        sqlite3_stmt* s = nullptr;
        const std::string sql = "EXPLAIN QUERY PLAN " + plan.statement;
        ASSERT_EQ(sqlite3_prepare_v2(m_set.Database(), sql.c_str(), -1, &s, nullptr), SQLITE_OK);
        std::string steps;
        while (sqlite3_step(s) == SQLITE_ROW) {
            steps += ColumnText(s, 3) + "\n";
        }
        sqlite3_finalize(s);
        EXPECT_EQ(steps.find("SCAN FileInfo\n"), std::string::npos) << steps;
        EXPECT_EQ(steps.find("SCAN FileInfo USING"), std::string::npos) << steps;
        EXPECT_EQ(steps.find("TEMP B-TREE"), std::string::npos) << steps;
        EXPECT_NE(steps.find("SEARCH FileInfo USING INTEGER PRIMARY KEY"), std::string::npos)
            << steps;
    }
}

TEST_F(SearchIndexTest, StaysExactThroughWritesOfTheStore) {
    Insert(Corpus(150, 5));
    BuildAll();
    const std::vector<RawRow> before = ReadRaw();

    Update(3, [](FileInfoRecord& r) {
        r.chTitle = "\xD0\x9D\xD0\xBE\xD0\xB2\xD1\x8B\xD0\xB9 title"; // Новый
        r.chKey = "fresh, key";
    });
    Update(4, [](FileInfoRecord& r) { r.nIndex += 100; }); // no text changed
    Update(5, [](FileInfoRecord& r) { r.chTitle = Upper(r.chTitle); });
    Update(6, [](FileInfoRecord& r) { r.nId = 7000; }); // moved to a new id
    Update(7, [](FileInfoRecord& r) {
        r.nId = 7001;
        r.chPath = "/moved/and/changed";
    });
    Delete(8);
    Delete(9);
    Insert({Corpus(3, 99)});
    // A row that INSERT OR REPLACE removes leaves the index too.
    ASSERT_EQ(sqlite3_exec(m_set.Database(),
                           "INSERT OR REPLACE INTO FileInfo (nId, chTitle) VALUES (10, 'replaced')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);

    EXPECT_EQ(State(), SearchIndexState::Ready);
    ExpectIndexExact(before);
    std::vector<std::string> queries = FixedQueries();
    for (const char* q : {"fresh", "title", "moved/and", "replaced", "\xD0\xBD\xD0\xBE\xD0\xB2"}) {
        queries.push_back(q);
    }
    ExpectSameAsPlain(queries);
}

TEST_F(SearchIndexTest, InterruptedBuildEndsExactWithChangesOnBothSidesOfTheCursor) {
    Insert(Corpus(300, 8));
    ASSERT_TRUE(ResetSearchIndex(m_set).Ok());
    bool complete = false;
    ASSERT_TRUE(BuildSearchIndexStep(m_set, 100, complete).Ok());
    ASSERT_FALSE(complete);
    SearchIndexStatus status;
    ASSERT_TRUE(InspectSearchIndex(m_set, status).Ok());
    ASSERT_EQ(status.state, SearchIndexState::Building);
    ASSERT_EQ(status.cursor, 99); // ids start at 0
    const std::vector<RawRow> before = ReadRaw();

    // Below the cursor (indexed) and above it (not yet).
    Update(10, [](FileInfoRecord& r) { r.chKey = "below changed"; });
    Update(200, [](FileInfoRecord& r) { r.chKey = "above changed"; });
    Update(20, [](FileInfoRecord& r) { r.nIndex = -1; });
    Delete(30);
    Delete(210);
    Update(40, [](FileInfoRecord& r) { r.nId = 5000; }); // from below to above
    Update(250, [](FileInfoRecord& r) {                  // from above to below
        r.nId = 30;
        r.chTitle = "came down";
    });
    Insert(Corpus(5, 12));

    ASSERT_TRUE(BuildSearchIndexStep(m_set, 100, complete).Ok());
    ASSERT_EQ(State(), SearchIndexState::Building);
    while (!complete) {
        ASSERT_TRUE(BuildSearchIndexStep(m_set, 100, complete).Ok());
    }
    EXPECT_EQ(State(), SearchIndexState::Ready);
    ExpectIndexExact(before);
    std::vector<std::string> queries = FixedQueries();
    for (const char* q : {"below changed", "above changed", "came down"}) {
        queries.push_back(q);
    }
    ExpectSameAsPlain(queries);
}

TEST_F(SearchIndexTest, OutOfDateIndexIsNoticedAndMadeAnew) {
    const char* const kDropTriggers = "DROP TRIGGER FileInfoSearchInsert; "
                                      "DROP TRIGGER FileInfoSearchDelete; "
                                      "DROP TRIGGER FileInfoSearchUpdate; ";
    struct Damage {
        const char* what;
        std::string sql;
        SearchIndexState state;
    };
    const Damage damages[] = {
        {"a trigger dropped", "DROP TRIGGER FileInfoSearchUpdate", SearchIndexState::Stale},
        {"a trigger altered",
         "DROP TRIGGER FileInfoSearchInsert; CREATE TRIGGER FileInfoSearchInsert AFTER INSERT "
         "ON FileInfo BEGIN SELECT 1; END",
         SearchIndexState::Stale},
        {"another Unicode version", "UPDATE SearchIndexState SET chUnicode = 'other'",
         SearchIndexState::Stale},
        {"another format", "UPDATE SearchIndexState SET nFormat = nFormat + 1",
         SearchIndexState::Stale},
        {"no state", "DELETE FROM SearchIndexState", SearchIndexState::Stale},
        {"title keys dropped", "DROP TABLE FileInfoTitleKey", SearchIndexState::Stale},
        {"written by another program",
         std::string(kDropTriggers) + "INSERT INTO FileInfo (nId, chKey) VALUES (9999, "
                                      "'Elsewhere'); DELETE FROM FileInfo WHERE nId = 2",
         SearchIndexState::Stale},
        {"everything dropped",
         std::string(kDropTriggers) + "DROP TABLE FileInfoSearch; DROP TABLE FileInfoTitleKey; "
                                      "DROP TABLE SearchIndexState",
         SearchIndexState::Missing},
    };
    Insert(Corpus(60, 4));
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        BuildAll();
        ExecSql(m_path, damage.sql);
        EXPECT_EQ(State(), damage.state);
        BuildAll();
        ExpectIndexExact();
        ExpectSameAsPlain({"elsewhere", "report",
                           "\xC3\xA9"
                           "cole"});
    }
}

TEST_F(SearchIndexTest, ProgramWithoutTheFunctionsFailsOnWritesAndStillReads) {
    Insert(Corpus(30, 6));
    BuildAll();
    const std::vector<RawRow> before = ReadRaw();
    for (const char* write :
         {"INSERT INTO FileInfo (nId, chTitle) VALUES (500, 'new')",
          "UPDATE FileInfo SET chTitle = 'changed' WHERE nId = 1",
          "UPDATE FileInfo SET nIndex = 77 WHERE nId = 1", "DELETE FROM FileInfo WHERE nId = 2"}) {
        try {
            ExecSql(m_path, write);
            ADD_FAILURE() << "written: " << write;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("no such function: search_"), std::string::npos)
                << e.what();
        }
    }
    EXPECT_NO_THROW(ExecSql(m_path, "SELECT count(*) FROM FileInfo WHERE chTitle LIKE '%a%'"));
    EXPECT_NO_THROW(ExecSql(m_path, "SELECT rowid FROM FileInfoSearch "
                                    "WHERE FileInfoSearch MATCH '\"rep\"'"));
    const std::vector<RawRow> after = ReadRaw();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].id, before[i].id);
        EXPECT_EQ(after[i].texts[1], before[i].texts[1]);
    }
    EXPECT_EQ(State(), SearchIndexState::Ready);
}
