#pragma once

#include "platform/DesktopShell.h"
#include "platform/LockKeys.h"

#include <memory>

// The desktop facilities the program uses, as one bundle.
struct CPlatform {
    std::unique_ptr<IDesktopShell> shell;
    std::unique_ptr<ILockKeys> lockKeys;
};

// The Linux desktop's facilities; needs a QGuiApplication.
std::unique_ptr<CPlatform> MakeLinuxPlatform();
