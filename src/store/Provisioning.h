#pragma once

#include "platform/ProgramFolder.h"

#include <string>

// Making the working data files in the data folder from the templates among the program's
// own files. Every working database is a copy of a template; none is ever created from
// nothing, and no copy ever overwrites an existing file.

// Copies from to to unless to exists. The copy appears under its name only when complete.
bool CopyFileNoOverwrite(const std::string& from, const std::string& to);

// FileInfo1.fif → FileInfo.fif.
void ProvisionLibraryFile(const ProgramFolders& folders);

// SetLib1.cdb → SetLib.cdb; only when that copy was made (a first run), the folder MyDb
// and MyDb/Sorrel.cdb from Sorrel1.cdb. Returns whether this was a first run.
bool ProvisionSettingsDatabase(const ProgramFolders& folders);

// Gives every Db path without a "/" the prefix dataFolder + "MyDb/" (after removing its
// trailing white space). Paths holding a "/" are left as they are.
void CompleteDbPaths(const std::string& dataFolder);
