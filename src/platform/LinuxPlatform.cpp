#include "platform/Platform.h"
#include "platform/PortalHotKey.h"

#include <QGuiApplication>

std::unique_ptr<CPlatform> MakeLinuxPlatform() {
    auto platform = std::make_unique<CPlatform>();
    platform->shell = std::make_unique<CLinuxDesktopShell>();
    platform->desktop = std::make_unique<CLinuxDesktopIntegration>();
    // An X server lets a program grab a key itself; a Wayland session leaves it to the
    // desktop portal.
    if (QGuiApplication::platformName() == QLatin1String("wayland")) {
        platform->hotKey = std::make_unique<CPortalGlobalHotKey>();
    } else {
        platform->hotKey = std::make_unique<CX11GlobalHotKey>();
    }
    platform->tray = std::make_unique<CQtTrayIcon>();
    platform->lockKeys = std::make_unique<CX11LockKeys>();
    platform->fileSystems = std::make_unique<CLinuxFileSystemKind>();
    return platform;
}
