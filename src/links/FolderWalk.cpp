#include "links/FolderWalk.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Entry {
    std::string name;
    bool folder;
};

// The entries of one folder in name order; false when it cannot be read.
bool ReadFolder(const std::string& folder, std::vector<Entry>& entries) {
    entries.clear();
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return false;
    }
    const int fd = dirfd(dir);
    while (const dirent* e = readdir(dir)) {
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            continue;
        }
        unsigned char type = e->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                continue;
            }
            type = S_ISDIR(st.st_mode) ? DT_DIR : (S_ISLNK(st.st_mode) ? DT_LNK : DT_REG);
        }
        if (type == DT_LNK) {
            // A link to a folder is neither walked nor a file; a dangling link is skipped.
            struct stat st {};
            if (fstatat(fd, name, &st, 0) != 0 || S_ISDIR(st.st_mode)) {
                continue;
            }
        }
        entries.push_back({name, type == DT_DIR});
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return true;
}

bool Cancelled(const std::atomic<bool>* cancel) {
    return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

} // namespace

bool CollectFolderFiles(const std::string& folder, std::vector<std::string>& files,
                        std::atomic<std::size_t>* found, const std::atomic<bool>* cancel) {
    // Each folder is read once: its subfolders go on an explicit stack (no recursion, so
    // a very deep tree cannot overflow), its files are kept for the second pass.
    struct Listed {
        std::string path;
        std::vector<std::string> files;
    };
    std::vector<Listed> folders;
    std::vector<std::string> stack{folder.empty() || folder.back() == '/' ? folder : folder + "/"};
    std::vector<Entry> entries;
    std::size_t count = 0;
    while (!stack.empty()) {
        if (Cancelled(cancel)) {
            return false;
        }
        std::string path = std::move(stack.back());
        stack.pop_back();
        Listed listed{path, {}};
        if (ReadFolder(path, entries)) {
            // Pushed in reverse so that the first subfolder is walked first.
            for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
                if (it->folder) {
                    stack.push_back(path + it->name + "/");
                }
            }
            for (const Entry& e : entries) {
                if (!e.folder) {
                    listed.files.push_back(e.name);
                }
            }
            count += listed.files.size();
            if (found != nullptr) {
                found->store(count, std::memory_order_relaxed);
            }
        }
        folders.push_back(std::move(listed));
    }
    files.reserve(files.size() + count);
    for (const Listed& f : folders) {
        for (const std::string& name : f.files) {
            files.push_back(f.path + name);
        }
    }
    return true;
}
