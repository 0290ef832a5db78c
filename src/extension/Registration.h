#pragma once

#include <optional>
#include <string>
#include <vector>

// brindle's entries in the context menus of three file managers, for the current user only:
//   Nemo     $XDG_DATA_HOME/nemo/actions/tallowby-brindle.nemo_action
//   Dolphin  $XDG_DATA_HOME/kio/servicemenus/tallowby-brindle.desktop (mode 0755)
//   Thunar   one <action> in $XDG_CONFIG_HOME/Thunar/uca.xml, known by its unique-id
// Plain C++ and POSIX: brindle links no Qt.
namespace extension {

inline constexpr const char* kMenuText = "Add File or Folder to Tallowby";
// The Thunar action with this unique-id is ours; the other two files carry kMarkerLine.
inline constexpr const char* kUcaUniqueId = "tallowby-brindle";
inline constexpr const char* kMarkerLine = "X-Tallowby-Brindle=true";

struct RegistrationReport {
    std::vector<std::string> problems;
    bool Ok() const { return problems.empty(); }
};

struct EntryFiles {
    std::string nemo;
    std::string dolphin;
    std::string thunar;
};

// The three files for the current user: XDG_DATA_HOME and XDG_CONFIG_HOME when set and
// absolute, else ~/.local/share and ~/.config. Nothing when no home folder is known.
std::optional<EntryFiles> EntryFilePaths();

// One argument of a desktop entry's Exec value: quoted, with ", `, $ and \ escaped and % doubled,
// then with the key file's own backslash escape applied, so that a reader that unescapes the
// value before it splits the command line gets the path back exactly.
std::string DesktopExecArgument(const std::string& path);

std::string NemoActionText(const std::string& brindlePath);
std::string DolphinServiceMenuText(const std::string& brindlePath);

// uca.xml with our action added, or put in place of an earlier one of ours; every other byte
// of the text is kept. Nothing when the text has no well-formed <actions> element.
std::optional<std::string> UcaWithOurAction(const std::string& existing,
                                            const std::string& brindlePath);
// uca.xml without our action; text that never held it comes back unchanged. Nothing when the
// text has no well-formed <actions> element.
std::optional<std::string> UcaWithoutOurAction(const std::string& existing);

// brindlePath is made absolute. Each file manager is tried even when another fails; a file of
// our name that we did not write is left alone and reported.
RegistrationReport RegisterFileManagerEntries(const std::string& brindlePath);
// Removes what RegisterFileManagerEntries wrote; what is already gone is no problem.
RegistrationReport UnregisterFileManagerEntries();

} // namespace extension
