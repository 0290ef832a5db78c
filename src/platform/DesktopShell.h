#pragma once

#include <QString>
#include <QUrl>

#include <string>

// What the desktop does with files on the program's behalf: open, show in folder, trash.
class IDesktopShell {
public:
    virtual ~IDesktopShell() = default;
    // Opens with the desktop's associated program.
    virtual bool OpenUrl(const QUrl& url) = 0;
    // Shows the file selected in the file manager; `path` is raw bytes as the file system
    // names it. False when no file manager answers: the caller decides what to do instead.
    virtual bool ShowInFolder(const std::string& path) = 0;
    // Moves to the user's trash; on failure, `error` (when given) says why.
    virtual bool MoveToTrash(const std::string& path, QString* error) = 0;
};

// The freedesktop.org desktop: the file manager over D-Bus, the trash under
// $XDG_DATA_HOME.
class CLinuxDesktopShell final : public IDesktopShell {
public:
    bool OpenUrl(const QUrl& url) override;
    bool ShowInFolder(const std::string& path) override;
    bool MoveToTrash(const std::string& path, QString* error) override;
};

// The file: URL of a path given as raw bytes: every byte outside the unreserved set (and
// "/") percent-encoded, so that names that are not UTF-8 survive.
QUrl FileUrlOfBytes(const std::string& path);
// The URL opened when no file manager can select the file: its folder, the path up to and
// including its last "/"; empty for a path without one.
QUrl FolderUrlOfBytes(const std::string& path);
// Asks org.freedesktop.FileManager1 to show the file selected; false when nobody answers.
bool ShowItemsOverDBus(const QUrl& fileUrl);
