// brindle: hands the files and folders chosen in a file manager to the running Tallowby.
//
//   brindle [--] PATH...   sends the paths and waits until the program has handled them;
//                          does nothing, quietly, when the program does not run
//   brindle --running      exits 0 while the program runs, 1 otherwise
//   brindle --register     writes the file managers' menu entries for this user
//   brindle --unregister   removes them
#include "channel/AddFilesText.h"
#include "channel/ChannelExchange.h"
#include "channel/ChannelFrame.h"
#include "extension/Registration.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The program listens under its window title.
constexpr const char* kTitle = "Tallowby 2.00";
// The program's answer while it is still busy with an earlier request.
constexpr std::int32_t kBusy = 2;

// A connection to the running program; -1 when it does not run. The folder must be this
// user's and private, and the peer this user's program.
int Connect() {
    const std::string path = channel::SocketPathForTitle(kTitle);
    const std::string folder = path.substr(0, path.rfind('/'));
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & 0077) != 0) {
        return -1;
    }
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) {
        return -1;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    ucred peer{};
    socklen_t length = sizeof peer;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != getuid()) {
        close(fd);
        return -1;
    }
    return fd;
}

int Send(const std::string& text) {
    for (;;) {
        const int fd = Connect();
        if (fd < 0) {
            return 0; // the program does not run: nothing to do
        }
        // The program answers once the user has dealt with the files: no time limit.
        const std::optional<std::int32_t> status =
            channel::Exchange(fd, channel::kAddFiles, text, -1);
        close(fd);
        if (!status) {
            std::fprintf(stderr, "brindle: Tallowby ended before it took the files\n");
            return 1;
        }
        if (*status != kBusy) {
            return *status == 0 ? 0 : 1;
        }
        // Another request's form is open: this one waits its turn.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
}

std::string Absolute(const std::string& path) {
    if (!path.empty() && path.front() == '/') {
        return path;
    }
    std::vector<char> cwd(PATH_MAX + 1);
    if (getcwd(cwd.data(), cwd.size()) == nullptr) {
        return path;
    }
    std::string base(cwd.data());
    return base + (base.back() == '/' ? "" : "/") + path;
}

// This program's own file, for the entries that call it.
std::string SelfPath() {
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    return n > 0 ? std::string(buffer.data(), static_cast<std::size_t>(n)) : std::string();
}

int Usage() {
    std::fprintf(stderr, "usage: brindle [--] PATH...\n"
                         "       brindle --running | --register | --unregister\n");
    return 2;
}

int Report(const extension::RegistrationReport& report) {
    for (const std::string& problem : report.problems) {
        std::fprintf(stderr, "brindle: %s\n", problem.c_str());
    }
    return report.Ok() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    if (argc < 2) {
        return Usage();
    }
    const std::string first = argv[1];
    if (first == "--running") {
        const int fd = Connect();
        if (fd >= 0) {
            close(fd);
        }
        return fd >= 0 ? 0 : 1;
    }
    if (first == "--register" || first == "--unregister") {
        if (first == "--unregister") {
            return Report(extension::UnregisterFileManagerEntries());
        }
        return Report(extension::RegisterFileManagerEntries(SelfPath()));
    }
    std::vector<channel::PickedPath> picked;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options && arg == "--") {
            options = false;
            continue;
        }
        if (options && arg.size() > 1 && arg.front() == '-') {
            return Usage();
        }
        struct stat st {};
        const std::string path = Absolute(arg);
        picked.push_back({path, stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)});
    }
    std::vector<std::string> leftOut;
    const std::string text = channel::BuildAddFilesText(picked, &leftOut);
    for (const std::string& path : leftOut) {
        std::fprintf(stderr, "brindle: left out a path with a line break in its name: %s\n",
                     path.c_str());
    }
    if (text.size() <= 1) {
        return 0; // nothing left to send
    }
    return Send(text);
}
