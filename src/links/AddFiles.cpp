#include "links/AddFiles.h"

#include "store/RowSet.h"

#include "links/DocumentTitle.h"
#include "store/QuerySets.h"
#include "store/WriteBatch.h"

#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// stat() of many paths that come folder by folder: each file is looked up from its
// folder's open descriptor, so the folder's own path is resolved once, not once per file.
class FolderStat {
public:
    ~FolderStat() { Close(); }
    bool Stat(const std::string& path, struct stat& st) {
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos || slash == 0) {
            return ::stat(path.c_str(), &st) == 0;
        }
        const std::string_view folder(path.data(), slash);
        if (m_fd < 0 || folder != m_folder) {
            Close();
            m_folder.assign(folder);
            m_fd = open(m_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
        if (m_fd < 0) {
            return ::stat(path.c_str(), &st) == 0;
        }
        return fstatat(m_fd, path.c_str() + slash + 1, &st, 0) == 0;
    }

private:
    void Close() {
        if (m_fd >= 0) {
            close(m_fd);
        }
        m_fd = -1;
    }
    std::string m_folder;
    int m_fd = -1;
};

// What the file system and the file's name or content give one new link.
struct PreparedFile {
    std::size_t index = 0; // into the caller's paths
    DocumentTitle title;
    std::int64_t size = 0;
    double date = 0;
};

// Reads titles, sizes and dates on a thread of its own, a chunk at a time, while the caller
// stores the chunks before: the file system and the database then work side by side.
class Preparer {
public:
    Preparer(const std::vector<std::string>& paths, bool useContent)
        : m_paths(paths), m_useContent(useContent), m_thread([this] { Run(); }) {}
    ~Preparer() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    // The next chunk in path order; false when every path was handed out.
    bool Next(std::vector<PreparedFile>& chunk) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_ready.empty() || m_done; });
        if (m_ready.empty()) {
            return false;
        }
        chunk = std::move(m_ready.front());
        m_ready.pop_front();
        m_changed.notify_all();
        return true;
    }

private:
    static constexpr std::size_t kChunk = 512;
    static constexpr std::size_t kAhead = 64; // chunks prepared ahead at most

    void Run() {
        FolderStat folders;
        std::vector<PreparedFile> chunk;
        for (std::size_t i = 0; i < m_paths.size(); ++i) {
            PreparedFile file;
            file.index = i;
            file.title = ExtractDocumentTitle(m_paths[i], m_useContent);
            // A title read from a binary file ends at its first NUL, as the field keeps it.
            FitTextField(file.title.title, FileInfoRecord::kTitleWidth);
            struct stat st {};
            // No title, or gone since it was chosen: skipped.
            if (!file.title.title.empty() && folders.Stat(m_paths[i], st)) {
                file.size = st.st_size;
                file.date = OleDateFromTime(st.st_mtime);
                chunk.push_back(std::move(file));
            }
            if (chunk.size() == kChunk || i + 1 == m_paths.size()) {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return m_ready.size() < kAhead || m_stop; });
                if (m_stop) {
                    return;
                }
                m_ready.push_back(std::move(chunk));
                chunk.clear();
                m_changed.notify_all();
            }
        }
        std::lock_guard lock(m_mutex);
        m_done = true;
        m_changed.notify_all();
    }

    const std::vector<std::string>& m_paths;
    const bool m_useContent;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<PreparedFile>> m_ready;
    bool m_done = false;
    bool m_stop = false;
    std::thread m_thread; // last: starts once the members above exist
};

} // namespace

Outcome AddFilesToNode(const std::string& libraryPath, const std::vector<std::string>& paths,
                       const AddFilesOptions& options, std::vector<FileInfoRecord>& added,
                       const std::function<bool(std::size_t)>& progress) {
    added.clear();
    CFileInfoSet set;
    set.SetLibraryPath(libraryPath);
    if (Outcome opened = OpenLibraryRows(set); !opened.Ok()) {
        return opened;
    }
    // The file is locked for writing before the next id is read: no other connection can
    // take that id in between.
    CWriteBatch batch(set, CWriteBatch::Lock::Immediate);
    if (batch.Started() != kStatusOk) {
        return Outcome::Failure(batch.Started(), batch.LastError());
    }
    std::int32_t next = set.NextNewId();
    std::vector<FileInfoRecord> stored;
    stored.reserve(paths.size());
    std::size_t reported = 0;
    if (progress && !progress(0)) {
        return Outcome::Cancel();
    }
    {
        Preparer preparer(paths, options.useTitleFromContent);
        std::vector<PreparedFile> chunk;
        while (preparer.Next(chunk)) {
            for (PreparedFile& file : chunk) {
                FileInfoRecord& r = set.m_record;
                r.nId = next;
                r.nIndex = next;
                r.nClassId = options.itemId;
                r.chExt = std::move(file.title.extension);
                r.chTitle = std::move(file.title.title);
                r.chAuthor = options.author;
                r.chKey = options.keyWords;
                r.chPath = paths[file.index];
                r.nDataSize = file.size;
                r.nDate = file.date;
                if (const Status inserted = set.Insert(); inserted != kStatusOk) {
                    return Outcome::Failure(inserted, set.LastError()); // rolled back
                }
                FitToWidths(r);
                stored.push_back(std::move(r));
                ++next;
            }
            if (progress && !chunk.empty() && chunk.back().index - reported >= 256) {
                reported = chunk.back().index;
                if (!progress(reported)) {
                    return Outcome::Cancel();
                }
            }
        }
    }
    if (progress && !progress(paths.size())) {
        return Outcome::Cancel();
    }
    if (const Status committed = batch.Commit(); committed != kStatusOk) {
        return Outcome::Failure(committed, libraryPath + ": " + batch.LastError());
    }
    added = std::move(stored);
    return Outcome::Success();
}
