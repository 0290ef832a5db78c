#pragma once

#include <string>
#include <string_view>
#include <vector>

// The add-files text that carries the paths chosen in a file manager into the running
// program: each path followed by LF, a folder's path ending in "/", the whole ended by NUL.
// Paths are byte strings, carried as they are.
namespace channel {

struct PickedPath {
    std::string path;
    bool folder = false;
};

// The text for the paths in their order. A path holding a line feed (or a NUL) cannot be
// carried: it is left out and added to leftOut.
std::string BuildAddFilesText(const std::vector<PickedPath>& paths,
                              std::vector<std::string>* leftOut = nullptr);

// The lines of a received text, up to its first NUL: CR bytes are dropped and the first
// empty line ends the list.
std::vector<std::string> ReadAddFilesText(std::string_view text);

// The name given to the item made for the paths, from the first path: the text between the
// last and the second-to-last "/" (a file's folder, or a folder's own name, as folders end
// in "/"); with a single "/", the text before it without its last character; with none,
// nothing.
std::string FolderNameOfPath(std::string_view path);

// Where the running program listens for a window title: $XDG_RUNTIME_DIR/tallowby/<title>
// (or /tmp/tallowby-<uid>/tallowby without a runtime folder), "/" and "%" percent-encoded.
// Titles too long for a socket path are not supported here (the program hashes them).
std::string SocketPathForTitle(std::string_view title);

} // namespace channel
