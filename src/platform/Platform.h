#pragma once

#include "platform/DesktopIntegration.h"
#include "platform/DesktopShell.h"
#include "platform/FileSystemKind.h"
#include "platform/GlobalHotKey.h"
#include "platform/LockKeys.h"
#include "platform/TrayIcon.h"

#include <memory>

// Everything the program asks of the desktop it runs on, chosen once at start-up: the real
// desktop in the program, fakes in tests.
struct CPlatform {
    std::unique_ptr<IDesktopShell> shell;
    std::unique_ptr<IDesktopIntegration> desktop;
    std::unique_ptr<IGlobalHotKey> hotKey;
    std::unique_ptr<ITrayIcon> tray;
    std::unique_ptr<ILockKeys> lockKeys;
    std::unique_ptr<IFileSystemKind> fileSystems;
};

// The Linux desktop (X11 where there is one). Needs a QGuiApplication, and a QApplication
// before the tray is shown.
std::unique_ptr<CPlatform> MakeLinuxPlatform();
