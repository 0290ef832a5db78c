#include "channel/AddFilesText.h"

#include <cstdlib>
#include <unistd.h>

namespace channel {

std::string BuildAddFilesText(const std::vector<PickedPath>& paths,
                              std::vector<std::string>* leftOut) {
    std::string text;
    for (const PickedPath& picked : paths) {
        if (picked.path.find('\n') != std::string::npos ||
            picked.path.find('\0') != std::string::npos) {
            if (leftOut != nullptr) {
                leftOut->push_back(picked.path);
            }
            continue;
        }
        text += picked.path;
        if (picked.folder && (picked.path.empty() || picked.path.back() != '/')) {
            text += '/';
        }
        text += '\n';
    }
    text += '\0';
    return text;
}

std::vector<std::string> ReadAddFilesText(std::string_view text) {
    const std::size_t end = text.find('\0');
    if (end != std::string_view::npos) {
        text = text.substr(0, end);
    }
    std::vector<std::string> lines;
    std::size_t position = 0;
    while (position < text.size()) {
        std::string line;
        while (position < text.size()) {
            const char c = text[position++];
            if (c == '\n') {
                break;
            }
            if (c != '\r') {
                line.push_back(c);
            }
        }
        if (line.empty()) {
            break; // the first empty line ends the list
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string FolderNameOfPath(std::string_view path) {
    const std::size_t last = path.rfind('/');
    if (last == std::string_view::npos) {
        return {};
    }
    if (last == 0) {
        return {};
    }
    const std::size_t before = path.rfind('/', last - 1);
    if (before == std::string_view::npos) {
        // A single "/": the text before it, less its last character.
        return std::string(path.substr(0, last - 1));
    }
    return std::string(path.substr(before + 1, last - before - 1));
}

std::string SocketPathForTitle(std::string_view title) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string folder = runtime != nullptr && *runtime != '\0'
                             ? std::string(runtime)
                             : "/tmp/tallowby-" + std::to_string(getuid());
    folder += "/tallowby/";
    std::string name;
    for (const char c : title) {
        if (c == '/') {
            name += "%2F";
        } else if (c == '%') {
            name += "%25";
        } else {
            name += c;
        }
    }
    return folder + (name.empty() ? "%" : name);
}

} // namespace channel
