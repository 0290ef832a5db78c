#include "store/DataFolder.h"

#include "store/DataFiles.h"
#include "store/Provisioning.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#ifndef TALLOWBY_SHARE_FROM_BIN
#define TALLOWBY_SHARE_FROM_BIN "../share/tallowby/"
#endif

namespace {

// The program's own files, from the executable's folder: the way from the install layout's
// bin/ to its share/tallowby/.
constexpr const char* kShareFromExecutable = TALLOWBY_SHARE_FROM_BIN;

constexpr const char* kTemplateNames[] = {kLibraryTemplateName, kBlankLibraryName,
                                          kSettingsTemplateName, kSecondLibraryTemplateName};

bool IsFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The first template that folder lacks; empty when it has them all.
std::string MissingTemplate(const std::string& folder) {
    for (const char* name : kTemplateNames) {
        if (!IsFile(folder + name)) {
            return folder + name;
        }
    }
    return {};
}

bool IsAbsolute(const std::string& path) {
    return !path.empty() && path.front() == '/';
}

std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return path;
}

// folder without its last component, ending in "/": "/usr/bin/" → "/usr/".
std::string ParentFolder(const std::string& folder) {
    const std::string trimmed = folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder;
    const std::string parent = FolderOfPath(trimmed);
    return parent.empty() ? std::string("/") : parent;
}

// Makes folder and its missing parents, each new one with mode 0700.
bool MakeFolders(const std::string& folder, int& error) {
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0) {
        error = S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
        return error == 0;
    }
    if (errno != ENOENT) {
        error = errno;
        return false;
    }
    const std::string parent = ParentFolder(WithSlash(folder));
    if (parent != "/" && !MakeFolders(parent.substr(0, parent.size() - 1), error)) {
        return false;
    }
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = errno;
        return false;
    }
    error = 0;
    return true;
}

} // namespace

FolderChoice ChooseProgramFolders(const std::string& executableFolder,
                                  const std::string& xdgDataHome, const std::string& home) {
    FolderChoice choice;
    if (executableFolder.empty()) {
        choice.error = "The program cannot tell which folder it was started from.";
        return choice;
    }
    const bool holdsTemplates = MissingTemplate(executableFolder).empty();
    if (holdsTemplates && access(executableFolder.c_str(), W_OK) == 0) {
        choice.folders = SameFolder(executableFolder);
        choice.portable = true;
        return choice;
    }

    choice.folders.files =
        holdsTemplates ? executableFolder
                       : WithSlash((std::filesystem::path(executableFolder) / kShareFromExecutable)
                                       .lexically_normal()
                                       .string());
    if (const std::string missing = MissingTemplate(choice.folders.files); !missing.empty()) {
        choice.error =
            "The program's file \"" + missing + "\" is missing. Install the program again.";
        return choice;
    }

    // As the base directory rules say: an unset or empty value means ~/.local/share, and a
    // relative one is not valid and is ignored.
    std::string base;
    if (IsAbsolute(xdgDataHome)) {
        base = xdgDataHome;
    } else {
        if (!xdgDataHome.empty()) {
            choice.warning =
                "XDG_DATA_HOME (\"" + xdgDataHome + "\") is not an absolute path and is ignored.";
        }
        if (!IsAbsolute(home)) {
            choice.error = "Neither XDG_DATA_HOME nor HOME names an absolute folder, so there "
                           "is no place for this user's library. Set one of them.";
            return choice;
        }
        base = WithSlash(home) + ".local/share";
    }
    choice.folders.data = WithSlash(base) + "tallowby/";
    return choice;
}

std::string PrepareDataFolder(const ProgramFolders& folders) {
    const std::string folder = folders.data.substr(0, folders.data.size() - 1);
    int error = 0;
    if (!MakeFolders(folder, error) || access(folders.data.c_str(), W_OK) != 0) {
        if (error == 0) {
            error = errno;
        }
        return "The folder for this user's library, \"" + folders.data +
               "\", cannot be made or written: " + std::strerror(error) +
               ". Set XDG_DATA_HOME to a folder you can write.";
    }
    const std::string settings = folders.data + kSettingsFileName;
    if (folders.files != folders.data && !IsFile(settings) &&
        IsFile(folders.files + kSettingsFileName) &&
        !CopyFileNoOverwrite(folders.files + kSettingsFileName, settings) && !IsFile(settings)) {
        return "The settings file \"" + settings + "\" could not be made.";
    }
    return {};
}
