#include "settings/SettingsFile.h"

#include "platform/FileIo.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view TrimLeft(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) {
        ++i;
    }
    return s.substr(i);
}

std::string_view TrimRight(std::string_view s) {
    size_t n = s.size();
    while (n > 0 && IsBlank(s[n - 1])) {
        --n;
    }
    return s.substr(0, n);
}

std::string Header(std::string_view section) {
    std::string header;
    header.reserve(section.size() + 2);
    header += '[';
    header += section;
    header += ']';
    return header;
}

bool IsHeader(std::string_view line) {
    return TrimLeft(line).starts_with('[');
}
bool IsComment(std::string_view line) {
    return TrimLeft(line).starts_with("//");
}

bool OpensSection(std::string_view line, std::string_view section) {
    const std::string_view t = TrimLeft(line);
    if (!t.starts_with('[')) {
        return false;
    }
    const size_t close = t.find(']', 1);
    if (close == std::string_view::npos) {
        return false;
    }
    return t.substr(1, close - 1) == section;
}

// The key of a key line, or nothing for a line without "=".
std::optional<std::string_view> KeyOf(std::string_view line) {
    const std::string_view t = TrimLeft(line);
    const size_t eq = t.find('=');
    if (eq == std::string_view::npos) {
        return std::nullopt;
    }
    return TrimRight(t.substr(0, eq));
}

std::string_view ValueOf(std::string_view line) {
    const size_t eq = line.find('=');
    return eq == std::string_view::npos ? line : line.substr(eq + 1);
}

bool IsListKey(std::string_view key, std::string_view name) {
    if (!key.starts_with(name) || key.size() == name.size()) {
        return false;
    }
    for (char c : key.substr(name.size())) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

} // namespace

int ParseLeadingInt(std::string_view text) {
    text = TrimLeft(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        value = value * 10 + (c - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) {
            value = static_cast<long long>(INT_MAX) + 1;
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > INT_MAX) {
        return INT_MAX;
    }
    return static_cast<int>(value);
}

CSettingsFile::~CSettingsFile() {
    if (m_loaded) {
        WriteBack();
    }
    m_lines.clear();
}

bool CSettingsFile::Load(const std::string& path) {
    m_loaded = false;
    m_bom = false;
    m_path = path;
    m_lines.clear();
    m_read.clear();

    const int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    std::string text;
    const bool ok = ReadAll(fd, text);
    close(fd);
    if (!ok) {
        return false;
    }

    // A byte order mark (editors on other systems write one) is not part of the first
    // line, or "[System]" would not be recognised; it is written back as it came.
    static constexpr std::string_view kBom = "\xEF\xBB\xBF";
    m_bom = std::string_view(text).substr(0, kBom.size()) == kBom;
    size_t start = m_bom ? kBom.size() : 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        const bool last = end == std::string::npos;
        if (last) {
            end = text.size();
        }
        size_t stop = end;
        if (stop > start && text[stop - 1] == '\r') {
            --stop;
        }
        m_lines.emplace_back(text, start, stop - start);
        start = last ? end : end + 1;
    }
    m_read = std::move(text);
    m_loaded = true;
    return true;
}

std::optional<size_t> CSettingsFile::FindSection(std::string_view section) const {
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (OpensSection(m_lines[i], section)) {
            return i;
        }
    }
    return std::nullopt;
}

size_t CSettingsFile::SectionEnd(size_t header) const {
    size_t i = header + 1;
    while (i < m_lines.size() && !IsHeader(m_lines[i])) {
        ++i;
    }
    return i;
}

std::optional<size_t> CSettingsFile::FindKeyLine(std::string_view section,
                                                 std::string_view key) const {
    const auto header = FindSection(section);
    if (!header) {
        return std::nullopt;
    }
    const size_t end = SectionEnd(*header);
    for (size_t i = *header + 1; i < end; ++i) {
        if (IsComment(m_lines[i])) {
            continue;
        }
        if (KeyOf(m_lines[i]) == key) {
            return i;
        }
    }
    return std::nullopt;
}

bool CSettingsFile::ReadValue(std::string_view section, std::string_view key,
                              std::string& value) const {
    if (!m_loaded) {
        return false;
    }
    const auto line = FindKeyLine(section, key);
    if (!line) {
        return false;
    }
    value = ValueOf(m_lines[*line]);
    return true;
}

bool CSettingsFile::ReadInt(std::string_view section, std::string_view key, int& number) const {
    std::string value;
    if (ReadValue(section, key, value)) {
        number = ParseLeadingInt(value);
    }
    return true;
}

void CSettingsFile::ReadList(std::string_view section, std::string_view name,
                             std::vector<std::string>& list) const {
    if (!m_loaded) {
        return;
    }
    const auto header = FindSection(section);
    if (!header) {
        return;
    }
    const size_t end = SectionEnd(*header);
    for (size_t i = *header + 1; i < end; ++i) {
        if (IsComment(m_lines[i])) {
            continue;
        }
        const auto key = KeyOf(m_lines[i]);
        if (key && IsListKey(*key, name)) {
            list.emplace_back(ValueOf(m_lines[i]));
        }
    }
}

bool CSettingsFile::WriteValue(std::string_view section, std::string_view key,
                               std::string_view value) {
    if (!m_loaded) {
        return false;
    }
    std::string line;
    line.reserve(key.size() + 1 + value.size());
    line.append(key).append("=").append(value);

    const auto header = FindSection(section);
    if (!header) {
        m_lines.push_back(Header(section));
        m_lines.push_back(std::move(line));
        return true;
    }
    if (const auto at = FindKeyLine(section, key)) {
        m_lines[*at] = std::move(line);
        return true;
    }
    const size_t end = SectionEnd(*header);
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(end), std::move(line));
    return true;
}

bool CSettingsFile::WriteInt(std::string_view section, std::string_view key, int number) {
    return WriteValue(section, key, std::to_string(number));
}

void CSettingsFile::WriteList(std::string_view section, std::string_view name,
                              const std::vector<std::string>& list) {
    std::string key(name);
    for (size_t i = 0; i < list.size(); ++i) {
        key.resize(name.size());
        key += std::to_string(i);
        WriteValue(section, key, list[i]);
    }
}

bool CSettingsFile::WriteBack() const {
    std::string text;
    size_t total = 0;
    for (const auto& line : m_lines) {
        total += line.size() + 2;
    }
    text.reserve(total + 3);
    if (m_bom) {
        text.append("\xEF\xBB\xBF");
    }
    for (const auto& line : m_lines) {
        text.append(line).append("\r\n");
    }
    if (text == m_read) {
        return true;
    }

    // Write beside the file and rename over it, so a failed write (a full disk) never
    // leaves the user's histories truncated. Where no file can be made beside it, fall
    // back to rewriting it in place.
    // A symbolic link is written through, in place, so that the link itself survives.
    struct stat st {};
    const bool regular = lstat(m_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    std::string temp = m_path + ".XXXXXX";
    int fd = regular ? mkstemp(temp.data()) : -1;
    if (fd >= 0) {
        fchmod(fd, st.st_mode & 07777);
        const bool ok = WriteAll(fd, text) && fsync(fd) == 0;
        close(fd);
        if (ok && rename(temp.c_str(), m_path.c_str()) == 0) {
            return true;
        }
        unlink(temp.c_str());
        return false;
    }
    fd = open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const bool ok = WriteAll(fd, text);
    close(fd);
    return ok;
}
