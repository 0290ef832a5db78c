#include "links/LinkRowTable.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

LinkRowEntry LinkRowEntry::From(const FileInfoRecord& r) {
    return {r.chExt, r.chTitle, r.nDataSize, r.nDate, r.chAuthor, r.chPath, r.chKey, r.nId};
}

LinkRowView LinkRowView::Of(const LinkRowEntry& e) {
    return {e.chExt, e.chTitle, e.nDataSize, e.nDate, e.chAuthor, e.chPath, e.chKey, e.nId};
}

namespace {

// Texts are kept in blocks of this size; a text longer than a quarter of it gets a block
// of its own, so that little of a block is left unused.
constexpr std::size_t kBlockBytes = 256 * 1024;

} // namespace

LinkRowTable::LinkRowTable() = default;
LinkRowTable::~LinkRowTable() = default;

char* LinkRowTable::Room(std::size_t bytes) {
    if (bytes > kBlockBytes / 4) {
        m_blocks.push_back(std::make_unique<char[]>(bytes));
        return m_blocks.back().get();
    }
    if (bytes > m_left) {
        m_blocks.push_back(std::make_unique<char[]>(kBlockBytes));
        m_next = m_blocks.back().get();
        m_left = kBlockBytes;
    }
    char* at = m_next;
    m_next += bytes;
    m_left -= bytes;
    return at;
}

std::size_t LinkRowTable::AppendTexts(const std::string_view (&texts)[5], std::int64_t size,
                                      double date, std::int32_t id) {
    std::size_t total = 0;
    for (const std::string_view& t : texts) {
        total += t.size();
    }
    Packed packed{nullptr, {}, id, size, date};
    char* at = total == 0 ? nullptr : Room(total);
    packed.text = at;
    std::uint32_t end = 0;
    for (int k = 0; k < 5; ++k) {
        if (!texts[k].empty()) {
            std::memcpy(at + end, texts[k].data(), texts[k].size());
        }
        end += static_cast<std::uint32_t>(texts[k].size());
        packed.ends[k] = end;
    }
    m_entries.push_back(packed);
    return m_entries.size() - 1;
}

std::size_t LinkRowTable::Append(const LinkRowEntry& e) {
    const std::string_view texts[5] = {e.chExt, e.chTitle, e.chAuthor, e.chPath, e.chKey};
    return AppendTexts(texts, e.nDataSize, e.nDate, e.nId);
}

std::size_t LinkRowTable::Append(const FileInfoRecord& r) {
    const std::string_view texts[5] = {r.chExt, r.chTitle, r.chAuthor, r.chPath, r.chKey};
    return AppendTexts(texts, r.nDataSize, r.nDate, r.nId);
}

void LinkRowPage::Append(const FileInfoRecord& r) {
    Entry entry{m_texts.size(), {}, r.nId, r.nDataSize, r.nDate};
    const std::string* texts[5] = {&r.chExt, &r.chTitle, &r.chAuthor, &r.chPath, &r.chKey};
    std::uint32_t end = 0;
    for (int k = 0; k < 5; ++k) {
        m_texts += *texts[k];
        end += static_cast<std::uint32_t>(texts[k]->size());
        entry.ends[k] = end;
    }
    m_entries.push_back(entry);
}

void LinkRowTable::Take(LinkRowPage& page) {
    const char* block = nullptr;
    if (!page.m_texts.empty()) {
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(page.m_texts.size()));
        std::memcpy(m_blocks.back().get(), page.m_texts.data(), page.m_texts.size());
        block = m_blocks.back().get();
    }
    for (const LinkRowPage::Entry& e : page.m_entries) {
        Packed packed{
            block == nullptr ? nullptr : block + e.offset, {}, e.nId, e.nDataSize, e.nDate};
        std::copy(std::begin(e.ends), std::end(e.ends), std::begin(packed.ends));
        m_entries.push_back(packed);
    }
    page = LinkRowPage();
}

LinkRowView LinkRowTable::operator[](std::size_t key) const {
    const Packed& p = m_entries[key];
    const auto text = [&p](int k) {
        const std::uint32_t begin = k == 0 ? 0 : p.ends[k - 1];
        return std::string_view(p.text == nullptr ? "" : p.text + begin, p.ends[k] - begin);
    };
    return {text(0), text(1), p.nDataSize, p.nDate, text(2), text(3), text(4), p.nId};
}

void LinkRowTable::Clear() {
    std::deque<Packed>().swap(m_entries);
    m_blocks.clear();
    m_next = nullptr;
    m_left = 0;
}

namespace {

int Three(int c) {
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

template <typename T> int CompareValues(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

int CompareEntries(const LinkRowView& a, const LinkRowView& b, int column) {
    switch (column) {
    case 0:
        return Three(a.chExt.compare(b.chExt));
    case 1:
        return Three(a.chTitle.compare(b.chTitle));
    case 2:
        return CompareValues(a.nDataSize, b.nDataSize);
    case 3:
        return CompareValues(a.nDate, b.nDate);
    case 4:
        return Three(a.chAuthor.compare(b.chAuthor));
    case 5:
        return Three(a.chPath.compare(b.chPath));
    case 6:
        return Three(a.chKey.compare(b.chKey));
    default:
        return 0;
    }
}

std::string FormatSizeKb(std::int64_t bytes) {
    const std::int64_t n = bytes / 1024 + 1;
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string grouped;
    const std::size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    grouped = digits.substr(0, lead);
    for (std::size_t i = lead; i < digits.size(); i += 3) {
        grouped += ',';
        grouped += digits.substr(i, 3);
    }
    return (n < 0 ? "-" : "") + grouped + " KB";
}

namespace {

const QDate kOleEpoch(1899, 12, 30);

} // namespace

QString FormatLinkDate(double oleDate) {
    if (!std::isfinite(oleDate) || std::fabs(oleDate) > 2958466.0) { // beyond year 9999
        return {};
    }
    // The whole part counts days, the fraction (also for dates before 1899) the time.
    const double days = std::trunc(oleDate);
    const double fraction = std::fabs(oleDate - days);
    // Rounded to the second, so a stored time reads back as it was taken.
    qint64 seconds = std::llround(fraction * 86400.0);
    QDate date = kOleEpoch.addDays(static_cast<qint64>(days));
    if (seconds >= 86400) {
        date = date.addDays(1);
        seconds = 0;
    }
    const QTime time = QTime(0, 0).addSecs(static_cast<int>(seconds));
    const QLocale locale;
    if (time == QTime(0, 0)) {
        return locale.toString(date, QLocale::ShortFormat);
    }
    return locale.toString(date, QLocale::ShortFormat) + u' ' +
           locale.toString(time, QLocale::ShortFormat);
}
