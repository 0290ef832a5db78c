#include "platform/Platform.h"

#include <QDesktopServices>

namespace {
class CLinuxDesktopShell final : public IDesktopShell {
public:
    bool OpenUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
    bool ShowInFolder(const std::string&) override { return false; }
    bool MoveToTrash(const std::string&, QString*) override { return false; }
};
} // namespace

std::unique_ptr<CPlatform> MakeLinuxPlatform() {
    auto platform = std::make_unique<CPlatform>();
    platform->shell = std::make_unique<CLinuxDesktopShell>();
    platform->lockKeys = std::make_unique<CX11LockKeys>();
    return platform;
}
