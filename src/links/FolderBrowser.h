#pragma once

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

// What fixed-drive mode asks of a folder's file system.
struct FileSystemFacts {
    std::string type; // as the mount table names it: "ext4", "nfs4", "fuse.sshfs" …
    bool removable;   // the block device (or its disk) is marked removable
    bool usb;         // the block device sits on a USB bus
};
bool IsFixedDrive(const FileSystemFacts& facts);
FileSystemFacts FileSystemFactsOf(const std::string& folder);

// A chosen folder as the program keeps it: ending in "/", the root as "/".
std::string FolderWithSlash(const std::string& folder);
