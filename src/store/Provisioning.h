#pragma once

#include <string>

// Making the working data files from the templates shipped beside the program. Every
// working database is a copy of a template; none is ever created from nothing, and no copy
// ever overwrites an existing file. folder is the program folder, ending in "/".

// Copies from to to unless to exists. The copy appears under its name only when complete.
bool CopyFileNoOverwrite(const std::string& from, const std::string& to);

// FileInfo1.fif → FileInfo.fif.
void ProvisionLibraryFile(const std::string& folder);

// SetLib1.cdb → SetLib.cdb; only when that copy was made (a first run), the folder MyDb
// and MyDb/Sorrel.cdb from Sorrel1.cdb. Returns whether this was a first run.
bool ProvisionSettingsDatabase(const std::string& folder);

// Gives every Db path without a "/" the prefix folder + "MyDb/" (after removing its
// trailing white space). Paths holding a "/" are left as they are.
void CompleteDbPaths(const std::string& folder);
