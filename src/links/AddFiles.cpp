#include "links/AddFiles.h"

#include "links/DocumentTitle.h"
#include "store/QuerySets.h"
#include "store/WriteBatch.h"

#include <sys/stat.h>

namespace {

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

} // namespace

double OleDateFromTime(std::time_t t) {
    std::tm local {};
    localtime_r(&t, &local);
    constexpr std::int64_t kDaysFrom1899To1970 = 25569;
    const std::int64_t days =
        DaysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                      static_cast<unsigned>(local.tm_mday)) +
        kDaysFrom1899To1970;
    const double fraction = (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0;
    // Before 30 December 1899 the fraction still counts forward from midnight.
    return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

bool AddFilesToNode(const std::string& libraryPath, const std::vector<std::string>& paths,
                    const AddFilesOptions& options, std::vector<FileInfoRecord>& added,
                    const std::function<bool(std::size_t)>& progress) {
    added.clear();
    CFileInfoSet set;
    set.SetLibraryPath(libraryPath);
    if (set.OpenLibrary() < 0 || set.OpenRows() != kStatusOk) {
        return false;
    }
    std::int32_t next = set.NextNewId();
    CWriteBatch batch(set);
    if (batch.Started() != kStatusOk) {
        return false;
    }
    std::vector<FileInfoRecord> stored;
    stored.reserve(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (progress && (i & 255) == 0 && !progress(i)) {
            return false; // the batch is rolled back
        }
        const std::string& path = paths[i];
        DocumentTitle title = ExtractDocumentTitle(path, options.useTitleFromContent);
        if (title.title.empty()) {
            continue;
        }
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) {
            continue; // gone since it was chosen
        }
        FileInfoRecord& r = set.m_record;
        r.nId = next;
        r.nIndex = next;
        r.nClassId = options.itemId;
        r.chExt = std::move(title.extension);
        r.chTitle = std::move(title.title);
        r.chAuthor = options.author;
        r.chKey = options.keyWords;
        r.chPath = path;
        r.nDataSize = st.st_size;
        r.nDate = OleDateFromTime(st.st_mtime);
        if (set.Insert() != kStatusOk) {
            return false;
        }
        stored.push_back(r);
        FitToWidths(stored.back());
        ++next;
    }
    if (progress && !progress(paths.size())) {
        return false;
    }
    if (batch.Commit() != kStatusOk) {
        return false;
    }
    added = std::move(stored);
    return true;
}
