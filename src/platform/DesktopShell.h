#pragma once

#include <QString>
#include <QUrl>

#include <string>

// The desktop's shell: open, show in folder, trash.
class IDesktopShell {
public:
    virtual ~IDesktopShell() = default;
    virtual bool OpenUrl(const QUrl& url) = 0;
    virtual bool ShowInFolder(const std::string& path) = 0;
    virtual bool MoveToTrash(const std::string& path, QString* error) = 0;
};
