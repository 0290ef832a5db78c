#pragma once

#include "platform/ProgramFolder.h"

#include <string>

// Which folders the program works from, and making the user's data folder.
//
// A program whose own folder holds the templates and can be written keeps its data there
// (run from the build folder, or a copy on a USB stick). Any other program keeps its data in
// $XDG_DATA_HOME/tallowby/ and reads its own files from ../share/tallowby/ beside its
// executable, or from its own folder when that holds the templates but cannot be written.
struct FolderChoice {
    ProgramFolders folders;
    bool portable = false;
    std::string error;   // not empty: the program cannot start, and this says why
    std::string warning; // not empty: a setting was ignored, and this says which
};

// executableFolder ends in "/"; xdgDataHome and home are the environment's values, empty
// when unset. Reads the file system, changes nothing.
FolderChoice ChooseProgramFolders(const std::string& executableFolder,
                                  const std::string& xdgDataHome, const std::string& home);

// Makes the data folder (mode 0700, with any missing parents) and copies the shipped
// "DataSet.ini" into it when it has none. Returns why it could not, or an empty text. A
// folder that cannot be written is left as it was.
std::string PrepareDataFolder(const ProgramFolders& folders);
