#pragma once

#include "platform/FileSystemKind.h"

#include <QString>

#include <string>

class QWidget;

// Asks for a folder ("Select Directory"). The result ends in "/" (the root stays "/"), and
// is empty when the user cancels, or, in fixed-drive mode, when the folder is not on a
// local, non-removable file system as fileSystems tells (the real one when none is given).
class CFolderBrowser {
public:
    CFolderBrowser(QWidget* owner, bool fixedDriveMode,
                   const IFileSystemKind* fileSystems = nullptr)
        : m_owner(owner), m_fixedDrive(fixedDriveMode), m_fileSystems(fileSystems) {}
    std::string Browse();
    // The fixed-drive rule on a folder already chosen.
    bool Accepts(const std::string& folder) const;

private:
    QWidget* m_owner;
    bool m_fixedDrive;
    const IFileSystemKind* m_fileSystems;
};

// A chosen folder as the program keeps it: ending in "/", the root as "/".
std::string FolderWithSlash(const std::string& folder);
