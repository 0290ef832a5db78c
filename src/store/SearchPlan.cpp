#include "store/SearchPlan.h"

#include "store/SearchText.h"
#include "store/Utf8Text.h"

#include <algorithm>

namespace {

const char* ColumnOf(SearchKind kind) {
    switch (kind) {
    case SearchKind::Key:
        return "chKey";
    case SearchKind::Title:
    case SearchKind::TitleExact:
        return "chTitle";
    case SearchKind::Author:
        return "chAuthor";
    case SearchKind::Path:
        return "chPath";
    }
    return "chKey";
}

// One trigram as an FTS5 string: three characters in double quotes, a quote doubled.
std::string Quoted(const char32_t* trigram) {
    std::string out = "\"";
    for (int k = 0; k < 3; ++k) {
        if (trigram[k] == '"') {
            out += '"';
        }
        AppendUtf8(out, trigram[k]);
    }
    out += '"';
    return out;
}

} // namespace

std::string SearchMatchExpression(std::string_view text) {
    // The same decoding as LIKE: the wildcards are recognised before folding, every other
    // character is compared folded, as the index stores it.
    std::vector<std::u32string> trigrams;
    std::u32string run;
    const auto takeRun = [&] {
        for (std::size_t k = 0; k + 3 <= run.size(); ++k) {
            std::u32string trigram = run.substr(k, 3);
            if (std::find(trigrams.begin(), trigrams.end(), trigram) == trigrams.end()) {
                trigrams.push_back(std::move(trigram));
            }
        }
        run.clear();
    };
    char32_t cp = 0;
    for (std::size_t i = 0; i < text.size();) {
        i += DecodeUtf8(text, i, cp);
        if (cp == '%' || cp == '_') {
            takeRun();
        } else {
            run += SearchFoldCodePoint(cp);
        }
    }
    takeRun();
    std::string expression;
    const std::size_t total = trigrams.size();
    const std::size_t used = std::min(total, kMaxSearchTrigrams);
    for (std::size_t k = 0; k < used; ++k) {
        // Evenly spread from the first trigram to the last.
        const std::size_t pick = used == 1 ? 0 : k * (total - 1) / (used - 1);
        if (!expression.empty()) {
            expression += " AND ";
        }
        expression += Quoted(trigrams[pick].data());
    }
    return expression;
}

SearchPlan PlanSearch(SearchKind kind, std::string_view text, bool indexReady) {
    SearchPlan plan;
    const std::string column = ColumnOf(kind);
    if (indexReady && kind == SearchKind::TitleExact) {
        // The key is bound as text; the INTEGER column turns it back into a number.
        plan.statement = "SELECT * FROM FileInfo WHERE nId IN "
                         "(SELECT nId FROM FileInfoTitleKey WHERE nKey = ?) AND " +
                         column + " = ? ORDER BY nId";
        plan.parameters = {std::to_string(SearchTitleKey(text)), std::string(text)};
        plan.usesIndex = true;
        return plan;
    }
    if (indexReady && kind != SearchKind::TitleExact) {
        std::string match = SearchMatchExpression(text);
        if (!match.empty()) {
            plan.statement = "SELECT * FROM FileInfo WHERE nId IN "
                             "(SELECT rowid FROM FileInfoSearch WHERE FileInfoSearch MATCH ?) "
                             "AND " +
                             column + " LIKE '%' || ? || '%' ORDER BY nId";
            plan.parameters = {std::move(match), std::string(text)};
            plan.usesIndex = true;
            return plan;
        }
    }
    plan.statement = PlainSearchStatement(kind);
    plan.parameters = {std::string(text)};
    return plan;
}
