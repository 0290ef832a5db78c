#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

// Appends every file below folder (which ends in "/") to files: first the folder and all
// its subfolders are listed depth first, in pre-order, each folder's entries in name order;
// then the files of each listed folder, in that order. Hidden files are included. Symbolic
// links to folders are not followed (a link loop cannot hang the walk); a link to anything
// else counts as a file. Folders that cannot be read are passed over.
//
// found, when given, counts the files appended so far; setting cancel stops the walk, which
// then returns false and leaves files as it was.
bool CollectFolderFiles(const std::string& folder, std::vector<std::string>& files,
                        std::atomic<std::size_t>* found = nullptr,
                        const std::atomic<bool>* cancel = nullptr);
