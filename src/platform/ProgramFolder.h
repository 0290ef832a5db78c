#pragma once

#include <string>

// The two folders the program works from, each ending in "/": where the data lives (the
// library files, the settings database, "DataSet.ini", MyDb/) and where the program's own
// files are (the templates, the help page, the icon, the shipped "DataSet.ini"). Run from
// its build folder or an unpacked copy, both are the executable's folder; installed, the
// data is the user's and the program's files are shared.
struct ProgramFolders {
    std::string data;
    std::string files;
};

// Both folders the same: a program that keeps its data beside itself.
inline ProgramFolders SameFolder(const std::string& folder) {
    return {folder, folder};
}

// The folder of the running executable, ending in "/". Empty when the executable's path
// cannot be determined.
std::string GetExecutableFolder();

// Where the data lives, ending in "/": the data folder set by UseProgramFolders, or the
// executable's folder until then.
std::string GetProgramFolder();

// Made known once at start-up, before any other thread runs.
void UseProgramFolders(const ProgramFolders& folders);

// The part of `path` up to and including its last "/"; empty when it has none.
std::string FolderOfPath(const std::string& path);
