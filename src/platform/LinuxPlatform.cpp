#include "platform/Platform.h"

std::unique_ptr<CPlatform> MakeLinuxPlatform() {
    auto platform = std::make_unique<CPlatform>();
    platform->shell = std::make_unique<CLinuxDesktopShell>();
    platform->desktop = std::make_unique<CLinuxDesktopIntegration>();
    platform->hotKey = std::make_unique<CX11GlobalHotKey>();
    platform->tray = std::make_unique<CQtTrayIcon>();
    platform->lockKeys = std::make_unique<CX11LockKeys>();
    platform->fileSystems = std::make_unique<CLinuxFileSystemKind>();
    return platform;
}
