#pragma once

#include <string>

// The folder of the running executable, ending in "/". Every data file of the program is
// found from it. Empty when the executable's path cannot be determined.
std::string GetProgramFolder();

// The part of `path` up to and including its last "/"; empty when it has none.
std::string FolderOfPath(const std::string& path);
