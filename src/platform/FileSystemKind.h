#pragma once

#include <string>

// What fixed-drive mode asks of a folder's file system.
struct FileSystemFacts {
    std::string type; // as the mount table names it: "ext4", "nfs4", "fuse.sshfs" …
    bool removable;   // the block device (or its disk) is marked removable
    bool usb;         // the block device sits on a USB bus
};
// A local, non-removable file system: not a network one, not on a removable or USB disk.
bool IsFixedDrive(const FileSystemFacts& facts);
// Read from the mount table and /sys for the file system holding `folder`.
FileSystemFacts FileSystemFactsOf(const std::string& folder);

// The file-system kind of a folder, so that callers can be given invented mounts in tests.
class IFileSystemKind {
public:
    virtual ~IFileSystemKind() = default;
    virtual FileSystemFacts FactsOf(const std::string& folder) const = 0;
};

// The running system's mount table.
class CLinuxFileSystemKind final : public IFileSystemKind {
public:
    FileSystemFacts FactsOf(const std::string& folder) const override {
        return FileSystemFactsOf(folder);
    }
};
