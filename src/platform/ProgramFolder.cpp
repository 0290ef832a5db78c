#include "platform/ProgramFolder.h"

#include <climits>
#include <unistd.h>
#include <vector>

namespace {

std::string& DataFolder() {
    static std::string folder;
    return folder;
}

} // namespace

std::string FolderOfPath(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    return path.substr(0, slash + 1);
}

std::string GetExecutableFolder() {
    // argv[0] need not be a path on Linux (a program found through PATH is started by its
    // bare name), so the kernel's link to the running image is the reliable source.
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            return {};
        }
        if (static_cast<size_t>(n) < buffer.size()) {
            return FolderOfPath(std::string(buffer.data(), static_cast<size_t>(n)));
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string GetProgramFolder() {
    const std::string& data = DataFolder();
    return data.empty() ? GetExecutableFolder() : data;
}

void UseProgramFolders(const ProgramFolders& folders) {
    DataFolder() = folders.data;
}
