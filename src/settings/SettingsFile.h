#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reader and writer of the program's INI-style text file ("DataSet.ini").
//
// The object keeps every line exactly as read and rewrites the whole file, CR LF ended,
// when a loaded object is destroyed. Lines it does not understand are carried along.
//
// Recognising lines (each test is made after leading white space):
//  - a header starts with "[" and names its section between "[" and "]";
//  - a comment starts with "//";
//  - a key line has a "=" and its key is the text before the first "=", trailing white
//    space removed; the value is everything after the first "=".
// So a value may hold "//", "[", "=" or another key's name and still reads back unchanged.
class CSettingsFile {
public:
    CSettingsFile() = default;
    ~CSettingsFile();
    CSettingsFile(const CSettingsFile&) = delete;
    CSettingsFile& operator=(const CSettingsFile&) = delete;

    // Creates an empty file when none exists, then reads all lines.
    bool Load(const std::string& path);

    bool ReadValue(std::string_view section, std::string_view key, std::string& value) const;
    // atoi-style conversion; number is unchanged when the key is absent. Always true.
    bool ReadInt(std::string_view section, std::string_view key, int& number) const;
    // Appends the values of name0, name1, ... of the section, in file order.
    void ReadList(std::string_view section, std::string_view name,
                  std::vector<std::string>& list) const;

    bool WriteValue(std::string_view section, std::string_view key, std::string_view value);
    bool WriteInt(std::string_view section, std::string_view key, int number);
    void WriteList(std::string_view section, std::string_view name,
                   const std::vector<std::string>& list);

    // Position of the key's line inside the section's first occurrence.
    std::optional<size_t> FindKeyLine(std::string_view section, std::string_view key) const;

    bool IsLoaded() const { return m_loaded; }
    const std::vector<std::string>& Lines() const { return m_lines; }

private:
    std::optional<size_t> FindSection(std::string_view section) const;
    // One past the section's last line: the next header, or the end of the file.
    size_t SectionEnd(size_t header) const;
    bool WriteBack() const;

    std::vector<std::string> m_lines;
    std::string m_path;
    // The bytes as read: a write-back that would put the same bytes back leaves the file
    // alone, so a use that only reads a normalised file costs no write.
    std::string m_read;
    bool m_loaded = false;
    bool m_bom = false; // the file started with a UTF-8 byte order mark
};

// atoi semantics without undefined behaviour: leading white space, optional sign, leading
// digits; no digits gives 0, values beyond int are clamped.
int ParseLeadingInt(std::string_view text);
