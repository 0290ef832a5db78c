#include "store/Statements.h"

std::string FillIds(std::string_view text, std::initializer_list<std::int32_t> ids) {
    std::string out;
    out.reserve(text.size() + 11 * ids.size());
    auto next = ids.begin();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 'd' && next != ids.end()) {
            out += std::to_string(*next++);
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

const char* PlainSearchStatement(SearchKind kind) {
    switch (kind) {
    case SearchKind::Key:
        return kLinksByKeyLike;
    case SearchKind::Title:
        return kLinksByTitleLike;
    case SearchKind::Author:
        return kLinksByAuthorLike;
    case SearchKind::Path:
        return kLinksByPathLike;
    case SearchKind::TitleExact:
        break;
    }
    return kLinksByTitle;
}
