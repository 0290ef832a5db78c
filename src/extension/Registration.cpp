#include "extension/Registration.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace extension {

namespace {

constexpr const char* kNemoFileName = "tallowby-brindle.nemo_action";
constexpr const char* kDolphinFileName = "tallowby-brindle.desktop";
constexpr const char* kEmptyUca =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n</actions>\n";

std::string ErrnoText(int error) {
    return std::strerror(error);
}

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') {
        return WithoutTrailingSlashes(home);
    }
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        return WithoutTrailingSlashes(pw->pw_dir);
    }
    return {};
}

std::string BaseFolder(const char* variable, const std::string& home, const char* underHome) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/') {
        return WithoutTrailingSlashes(value);
    }
    return home + "/" + underHome;
}

// Desktop-entry quoting of one argument. The percent sign is a field code there; Nemo's
// condition command is not expanded, so it keeps its percent signs as they are.
std::string QuotedArgument(const std::string& path, bool doublePercent) {
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (c == '%' && doublePercent) {
            quoted += "%%";
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

// The key file's escape for a string value, applied after the quoting: a backslash is written
// twice, and in a list a semicolon that is part of an item is written as \;.
std::string KeyFileValue(const std::string& text, bool inList) {
    std::string value;
    for (char c : text) {
        if (c == '\\') {
            value += "\\\\";
        } else if (c == ';' && inList) {
            value += "\\;";
        } else {
            value += c;
        }
    }
    return value;
}

// Thunar splits its command line the way a shell would: single quotes keep everything but
// the single quote itself.
std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

std::string XmlEscaped(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&apos;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string Trimmed(const std::string& text) {
    const char* space = " \t\r\n";
    const auto first = text.find_first_not_of(space);
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// ---- uca.xml -------------------------------------------------------------------------------

// Where things are in a uca.xml text, as byte offsets.
struct UcaLayout {
    // The root's end tag, or the whole root tag when it is written <actions/>.
    std::size_t closeStart = 0;
    std::size_t closeEnd = 0;
    bool emptyRoot = false;
    // Each of our <action> elements, from its '<' to just after its end tag.
    std::vector<std::pair<std::size_t, std::size_t>> ours;
};

bool IsNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool IsNameChar(char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

std::size_t NameEnd(const std::string& text, std::size_t at) {
    if (at >= text.size() || !IsNameStart(text[at])) {
        return at;
    }
    while (at < text.size() && IsNameChar(text[at])) {
        ++at;
    }
    return at;
}

// A scan of the element structure, enough to find the root, its <action> children and their
// <unique-id>: comments, CDATA, processing instructions and the document type are stepped
// over, quoted attribute values are respected, and end tags must match their start tags.
std::optional<UcaLayout> ScanUca(const std::string& text) {
    UcaLayout layout;
    std::vector<std::string> open;
    bool rootClosed = false;
    std::size_t actionStart = 0;
    bool actionIsOurs = false;
    std::size_t idStart = 0;

    auto startsAt = [&text](std::size_t at, const char* what) {
        return text.compare(at, std::strlen(what), what) == 0;
    };
    auto skipPast = [&text](std::size_t from, const char* end) -> std::size_t {
        const auto found = text.find(end, from);
        return found == std::string::npos ? std::string::npos : found + std::strlen(end);
    };

    std::size_t i = 0;
    while ((i = text.find('<', i)) != std::string::npos) {
        if (startsAt(i, "<!--")) {
            i = skipPast(i + 4, "-->");
        } else if (startsAt(i, "<![CDATA[")) {
            i = skipPast(i + 9, "]]>");
        } else if (startsAt(i, "<?")) {
            i = skipPast(i + 2, "?>");
        } else if (startsAt(i, "<!")) {
            // <!DOCTYPE ...>, possibly with an internal subset in brackets.
            int brackets = 0;
            std::size_t j = i + 2;
            for (; j < text.size(); ++j) {
                if (text[j] == '[') {
                    ++brackets;
                } else if (text[j] == ']') {
                    --brackets;
                } else if (text[j] == '>' && brackets <= 0) {
                    break;
                }
            }
            i = j < text.size() ? j + 1 : std::string::npos;
        } else if (startsAt(i, "</")) {
            const std::size_t nameEnd = NameEnd(text, i + 2);
            const std::string name = text.substr(i + 2, nameEnd - (i + 2));
            std::size_t j = nameEnd;
            while (j < text.size() && std::strchr(" \t\r\n", text[j]) != nullptr) {
                ++j;
            }
            if (name.empty() || j >= text.size() || text[j] != '>' || open.empty() ||
                open.back() != name) {
                return std::nullopt;
            }
            const std::size_t depth = open.size();
            if (depth == 1) {
                layout.closeStart = i;
                layout.closeEnd = j + 1;
                rootClosed = true;
            } else if (depth == 2 && name == "action" && actionIsOurs) {
                layout.ours.emplace_back(actionStart, j + 1);
            } else if (depth == 3 && name == "unique-id" && open[1] == "action" &&
                       Trimmed(text.substr(idStart, i - idStart)) == kUcaUniqueId) {
                actionIsOurs = true;
            }
            open.pop_back();
            i = j + 1;
        } else {
            const std::size_t nameEnd = NameEnd(text, i + 1);
            if (nameEnd == i + 1 || rootClosed) {
                return std::nullopt;
            }
            const std::string name = text.substr(i + 1, nameEnd - (i + 1));
            std::size_t j = nameEnd;
            while (j < text.size() && text[j] != '>') {
                if (text[j] == '"' || text[j] == '\'') {
                    j = text.find(text[j], j + 1);
                    if (j == std::string::npos) {
                        return std::nullopt;
                    }
                }
                ++j;
            }
            if (j >= text.size()) {
                return std::nullopt;
            }
            const bool empty = text[j - 1] == '/';
            const std::size_t depth = open.size();
            if (depth == 0) {
                if (name != "actions") {
                    return std::nullopt;
                }
                if (empty) {
                    layout.emptyRoot = true;
                    layout.closeStart = i;
                    layout.closeEnd = j + 1;
                    rootClosed = true;
                }
            } else if (depth == 1 && name == "action") {
                actionStart = i;
                actionIsOurs = false;
            } else if (depth == 2 && name == "unique-id" && open[1] == "action") {
                idStart = j + 1;
            }
            if (!empty) {
                open.push_back(name);
            }
            i = j + 1;
        }
        if (i == std::string::npos) {
            return std::nullopt; // an unterminated comment, CDATA section or instruction
        }
    }
    if (!rootClosed) {
        return std::nullopt;
    }
    return layout;
}

std::string LineEnd(const std::string& text) {
    return text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
}

std::string OurUcaAction(const std::string& brindlePath, const std::string& eol) {
    const std::string name = XmlEscaped(kMenuText);
    std::string action = "<action>" + eol;
    action += "\t<icon></icon>" + eol;
    action += "\t<name>" + name + "</name>" + eol;
    action += "\t<unique-id>" + std::string(kUcaUniqueId) + "</unique-id>" + eol;
    action += "\t<command>" + XmlEscaped(ShellQuoted(brindlePath) + " %F") + "</command>" + eol;
    action += "\t<description>" + name + "</description>" + eol;
    action += "\t<patterns>*</patterns>" + eol;
    for (const char* kind : {"directories", "audio-files", "image-files", "other-files",
                             "text-files", "video-files"}) {
        action += "\t<" + std::string(kind) + "/>" + eol;
    }
    return action + "</action>";
}

bool OnlyBlanksBetween(const std::string& text, std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) {
        if (text[k] != ' ' && text[k] != '\t') {
            return false;
        }
    }
    return true;
}

std::size_t LineStart(const std::string& text, std::size_t at) {
    const auto newline = at == 0 ? std::string::npos : text.rfind('\n', at - 1);
    return newline == std::string::npos ? 0 : newline + 1;
}

// Removes an element. One that has its lines to itself goes with them, so that removing what
// was inserted before a line of its own gives back the text as it was.
void RemoveElement(std::string& text, std::size_t start, std::size_t end) {
    const std::size_t lineStart = LineStart(text, start);
    std::size_t after = end;
    while (after < text.size() && (text[after] == ' ' || text[after] == '\t')) {
        ++after;
    }
    std::size_t eolLength = 0;
    if (text.compare(after, 2, "\r\n") == 0) {
        eolLength = 2;
    } else if (after < text.size() && text[after] == '\n') {
        eolLength = 1;
    }
    if (eolLength > 0 && OnlyBlanksBetween(text, lineStart, start)) {
        text.erase(lineStart, after + eolLength - lineStart);
    } else {
        text.erase(start, end - start);
    }
}

// ---- files ---------------------------------------------------------------------------------

std::string ParentFolder(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates folder and any missing folders above it: the last with leafMode, the others 0700.
bool MakeFolders(const std::string& folder, mode_t leafMode, std::string& error) {
    std::size_t at = 0;
    while (at != std::string::npos) {
        at = folder.find('/', at + 1);
        const std::string part = folder.substr(0, at);
        if (part.empty()) {
            continue;
        }
        if (mkdir(part.c_str(), at == std::string::npos ? leafMode : 0700) != 0) {
            struct stat st {};
            if (errno != EEXIST || stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                error = "cannot create folder " + part + ": " + ErrnoText(errno);
                return false;
            }
        }
    }
    return true;
}

bool ReadWholeFile(const std::string& path, std::string& content, std::string& error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read " + path + ": " + ErrnoText(errno);
        return false;
    }
    content.clear();
    char buffer[8192];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error = "cannot read " + path + ": " + ErrnoText(errno);
            close(fd);
            return false;
        }
        if (n == 0) {
            break;
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return true;
}

// Writes a temporary file beside path and renames it over path, so that a reader sees either
// the old file or the whole new one.
bool WriteFileInPlace(const std::string& path, const std::string& content, mode_t mode,
                      std::string& error) {
    const auto slash = path.rfind('/');
    std::string temp = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        error = "cannot write in " + ParentFolder(path) + ": " + ErrnoText(errno);
        return false;
    }
    auto fail = [&](const std::string& what) {
        error = what + " " + temp + ": " + ErrnoText(errno);
        close(fd);
        unlink(temp.c_str());
        return false;
    };
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return fail("cannot write");
        }
        written += static_cast<std::size_t>(n);
    }
    if (fchmod(fd, mode) != 0) {
        return fail("cannot set the mode of");
    }
    if (fsync(fd) != 0) {
        return fail("cannot write");
    }
    if (close(fd) != 0) {
        error = "cannot write " + temp + ": " + ErrnoText(errno);
        unlink(temp.c_str());
        return false;
    }
    if (rename(temp.c_str(), path.c_str()) != 0) {
        error = "cannot replace " + path + ": " + ErrnoText(errno);
        unlink(temp.c_str());
        return false;
    }
    return true;
}

bool HasMarkerLine(const std::string& content) {
    std::size_t at = 0;
    while (at < content.size()) {
        auto end = content.find('\n', at);
        if (end == std::string::npos) {
            end = content.size();
        }
        if (Trimmed(content.substr(at, end - at)) == kMarkerLine) {
            return true;
        }
        at = end + 1;
    }
    return false;
}

enum class Owner { Nobody, Us, Someone };

// Who wrote the file at path: nobody when there is none, us when it carries our marker line.
// Anything that is not a plain file is someone else's.
Owner OwnerOf(const std::string& path, std::string& content, std::string& error) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            return Owner::Nobody;
        }
        error = "cannot look at " + path + ": " + ErrnoText(errno);
        return Owner::Someone;
    }
    if (!S_ISREG(st.st_mode)) {
        error = path + " is not a file written by brindle; left alone";
        return Owner::Someone;
    }
    if (!ReadWholeFile(path, content, error)) {
        return Owner::Someone;
    }
    if (!HasMarkerLine(content)) {
        error = path + " was not written by brindle; left alone";
        return Owner::Someone;
    }
    return Owner::Us;
}

void PutOwnFile(const char* manager, const std::string& path, const std::string& content,
                mode_t folderMode, mode_t mode, RegistrationReport& report) {
    std::string error;
    std::string existing;
    const Owner owner = OwnerOf(path, existing, error);
    if (owner == Owner::Someone) {
        report.problems.push_back(std::string(manager) + ": " + error);
        return;
    }
    if (owner == Owner::Us && existing == content) {
        struct stat st {};
        if (stat(path.c_str(), &st) == 0 && (st.st_mode & 07777) == mode) {
            return;
        }
    }
    if (!MakeFolders(ParentFolder(path), folderMode, error) ||
        !WriteFileInPlace(path, content, mode, error)) {
        report.problems.push_back(std::string(manager) + ": " + error);
    }
}

void RemoveOwnFile(const char* manager, const std::string& path, RegistrationReport& report) {
    std::string error;
    std::string existing;
    const Owner owner = OwnerOf(path, existing, error);
    if (owner == Owner::Someone) {
        report.problems.push_back(std::string(manager) + ": " + error);
    } else if (owner == Owner::Us && unlink(path.c_str()) != 0 && errno != ENOENT) {
        report.problems.push_back(std::string(manager) + ": cannot remove " + path + ": " +
                                  ErrnoText(errno));
    }
}

// uca.xml may be a link into a folder of kept settings; the file it names is the one to change.
std::string UcaTarget(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
        return path;
    }
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return path;
    }
    std::string target = resolved;
    std::free(resolved);
    return target;
}

void ChangeUca(const std::string& path, bool add, const std::string& brindlePath,
               RegistrationReport& report) {
    const std::string target = UcaTarget(path);
    std::string existing;
    std::string error;
    mode_t mode = 0644;
    struct stat st {};
    const bool exists = stat(target.c_str(), &st) == 0;
    if (exists) {
        mode = st.st_mode & 07777;
        if (!ReadWholeFile(target, existing, error)) {
            report.problems.push_back("Thunar: " + error);
            return;
        }
    } else if (errno != ENOENT) {
        report.problems.push_back("Thunar: cannot look at " + target + ": " + ErrnoText(errno));
        return;
    } else if (!add) {
        return;
    } else {
        existing = kEmptyUca;
    }
    const auto changed =
        add ? UcaWithOurAction(existing, brindlePath) : UcaWithoutOurAction(existing);
    if (!changed) {
        report.problems.push_back("Thunar: " + target +
                                  " holds no well-formed <actions> element; left unchanged");
        return;
    }
    if (exists && *changed == existing) {
        return;
    }
    if (!MakeFolders(ParentFolder(target), 0700, error) ||
        !WriteFileInPlace(target, *changed, mode, error)) {
        report.problems.push_back("Thunar: " + error);
    }
}

std::string AbsolutePath(const std::string& path) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(path, ec);
    if (ec) {
        return path;
    }
    return absolute.lexically_normal().string();
}

} // namespace

std::optional<EntryFiles> EntryFilePaths() {
    const std::string home = HomeFolder();
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const bool dataSet = data != nullptr && data[0] == '/';
    const bool configSet = config != nullptr && config[0] == '/';
    if (home.empty() && !(dataSet && configSet)) {
        return std::nullopt;
    }
    const std::string dataHome = BaseFolder("XDG_DATA_HOME", home, ".local/share");
    const std::string configHome = BaseFolder("XDG_CONFIG_HOME", home, ".config");
    return EntryFiles{dataHome + "/nemo/actions/" + kNemoFileName,
                      dataHome + "/kio/servicemenus/" + kDolphinFileName,
                      configHome + "/Thunar/uca.xml"};
}

std::string DesktopExecArgument(const std::string& path) {
    return KeyFileValue(QuotedArgument(path, true), false);
}

std::string NemoActionText(const std::string& brindlePath) {
    std::string text = "[Nemo Action]\n";
    text += std::string("Name=") + kMenuText + "\n";
    text += std::string("Comment=") + kMenuText + "\n";
    text += "Exec=" + DesktopExecArgument(brindlePath) + " %F\n";
    text += "Selection=notnone\n";
    text += "Extensions=any;\n";
    // Shown only while the program runs: brindle --running answers by its exit status.
    text += "Conditions=exec " + KeyFileValue(QuotedArgument(brindlePath, false), true) +
            " --running;\n";
    text += std::string(kMarkerLine) + "\n";
    return text;
}

std::string DolphinServiceMenuText(const std::string& brindlePath) {
    std::string text = "[Desktop Entry]\n";
    text += "Type=Service\n";
    text += "MimeType=all/all;\n";
    text += "Actions=addToTallowby;\n";
    text += "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n";
    text += std::string(kMarkerLine) + "\n";
    text += "\n[Desktop Action addToTallowby]\n";
    text += std::string("Name=") + kMenuText + "\n";
    text += "Exec=" + DesktopExecArgument(brindlePath) + " %F\n";
    return text;
}

std::optional<std::string> UcaWithOurAction(const std::string& existing,
                                            const std::string& brindlePath) {
    const auto layout = ScanUca(existing);
    if (!layout) {
        return std::nullopt;
    }
    const std::string eol = LineEnd(existing);
    const std::string action = OurUcaAction(brindlePath, eol);
    std::string text = existing;
    if (!layout->ours.empty()) {
        for (std::size_t k = layout->ours.size() - 1; k > 0; --k) {
            RemoveElement(text, layout->ours[k].first, layout->ours[k].second);
        }
        const auto [start, end] = layout->ours.front();
        return text.replace(start, end - start, action);
    }
    if (layout->emptyRoot) {
        // <actions/> opens up: its attributes stay, the children go between the two tags.
        std::string openTag =
            existing.substr(layout->closeStart, layout->closeEnd - 2 - layout->closeStart);
        while (!openTag.empty() && std::strchr(" \t\r\n", openTag.back()) != nullptr) {
            openTag.pop_back();
        }
        return text.replace(layout->closeStart, layout->closeEnd - layout->closeStart,
                            openTag + ">" + eol + action + eol + "</actions>");
    }
    // Before the root's end tag: on lines of its own when the end tag starts its line.
    const std::size_t lineStart = LineStart(existing, layout->closeStart);
    if (OnlyBlanksBetween(existing, lineStart, layout->closeStart)) {
        return text.insert(lineStart, action + eol);
    }
    return text.insert(layout->closeStart, action);
}

std::optional<std::string> UcaWithoutOurAction(const std::string& existing) {
    const auto layout = ScanUca(existing);
    if (!layout) {
        return std::nullopt;
    }
    std::string text = existing;
    for (auto it = layout->ours.rbegin(); it != layout->ours.rend(); ++it) {
        RemoveElement(text, it->first, it->second);
    }
    return text;
}

RegistrationReport RegisterFileManagerEntries(const std::string& brindlePath) {
    RegistrationReport report;
    if (brindlePath.empty() || brindlePath.find_first_of("\r\n") != std::string::npos) {
        report.problems.push_back("the path of brindle is empty or holds a line break");
        return report;
    }
    const auto files = EntryFilePaths();
    if (!files) {
        report.problems.push_back("no home folder is known: HOME is not set");
        return report;
    }
    const std::string path = AbsolutePath(brindlePath);
    PutOwnFile("Nemo", files->nemo, NemoActionText(path), 0700, 0644, report);
    // Dolphin shows a service menu of a user's only when the file is executable.
    PutOwnFile("Dolphin", files->dolphin, DolphinServiceMenuText(path), 0755, 0755, report);
    ChangeUca(files->thunar, true, path, report);
    return report;
}

RegistrationReport UnregisterFileManagerEntries() {
    RegistrationReport report;
    const auto files = EntryFilePaths();
    if (!files) {
        report.problems.push_back("no home folder is known: HOME is not set");
        return report;
    }
    RemoveOwnFile("Nemo", files->nemo, report);
    RemoveOwnFile("Dolphin", files->dolphin, report);
    ChangeUca(files->thunar, false, {}, report);
    return report;
}

} // namespace extension
