#pragma once

#include "platform/FileSystemKind.h"

#include <QString>

#include <string>

class QWidget;

// Asks for a folder ("Select Directory"). The result ends in "/" (the root stays "/"), and
// is empty when the user cancels, or, in fixed-drive mode, when the folder is not on a
// local, non-removable file system.
class CFolderBrowser {
public:
    CFolderBrowser(QWidget* owner, bool fixedDriveMode)
        : m_owner(owner), m_fixedDrive(fixedDriveMode) {}
    std::string Browse();

private:
    QWidget* m_owner;
    bool m_fixedDrive;
};

// A chosen folder as the program keeps it: ending in "/", the root as "/".
std::string FolderWithSlash(const std::string& folder);
