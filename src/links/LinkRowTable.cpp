#include "links/LinkRowTable.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

#include <cmath>

LinkRowEntry LinkRowEntry::From(const FileInfoRecord& r) {
    return {r.chExt, r.chTitle, r.nDataSize, r.nDate, r.chAuthor, r.chPath, r.chKey, r.nId};
}

std::size_t LinkRowTable::Append(LinkRowEntry entry) {
    m_entries.push_back(std::move(entry));
    return m_entries.size() - 1;
}

void LinkRowTable::Clear() {
    std::deque<LinkRowEntry>().swap(m_entries);
}

namespace {

int Three(int c) {
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

template <typename T> int CompareValues(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

int CompareEntries(const LinkRowEntry& a, const LinkRowEntry& b, int column) {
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
