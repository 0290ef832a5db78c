#include "platform/FakePlatform.h"

bool CFakeDesktopShell::OpenUrl(const QUrl& url) {
    openedUrls.push_back(url);
    return succeed;
}

bool CFakeDesktopShell::ShowInFolder(const std::string& path) {
    shownInFolder.push_back(path);
    return succeed && fileManagerAnswers;
}

bool CFakeDesktopShell::MoveToTrash(const std::string& path, QString* error) {
    trashed.push_back(path);
    if (!succeed && error != nullptr) {
        *error = trashError;
    }
    return succeed;
}

bool CFakeDesktopIntegration::WriteProgramEntry(const QString& program, const QString& icon) {
    if (succeed) {
        programEntry = true;
        programPath = program;
        iconPath = icon;
    }
    return succeed;
}

bool CFakeDesktopIntegration::RemoveProgramEntry() {
    if (succeed) {
        programEntry = false;
    }
    return succeed;
}

bool CFakeDesktopIntegration::SetAutostart(bool on, const QString& program) {
    if (succeed) {
        autostart = on;
        if (on) {
            autostartProgram = program;
            foreignAutostart = false;
        }
    }
    return succeed;
}

HotKeyResult CFakeGlobalHotKey::Register(Qt::KeyboardModifiers keyModifiers, int qtKey) {
    Unregister();
    if (answer == HotKeyResult::Ok) {
        registered = true;
        modifiers = keyModifiers;
        key = qtKey;
    }
    return answer;
}

void CFakeGlobalHotKey::Unregister() {
    registered = false;
    modifiers = {};
    key = 0;
}

bool CFakeGlobalHotKey::Press() {
    if (!registered || !handler) {
        return false;
    }
    handler();
    return true;
}

void CFakeTrayIcon::Show(const QIcon& shownIcon, const QString& shownToolTip) {
    icon = shownIcon;
    toolTip = shownToolTip;
    visible = true;
}

bool CFakeTrayIcon::Activate() {
    if (!visible || !handler) {
        return false;
    }
    handler();
    return true;
}

FileSystemFacts CFakeFileSystemKind::FactsOf(const std::string& folder) const {
    asked.push_back(folder);
    const FileSystemFacts* best = &others;
    std::size_t bestLength = 0;
    for (const auto& [mountPoint, facts] : mounts) {
        if (folder.compare(0, mountPoint.size(), mountPoint) == 0 &&
            mountPoint.size() >= bestLength) {
            best = &facts;
            bestLength = mountPoint.size();
        }
    }
    return *best;
}

std::unique_ptr<CPlatform> MakeFakePlatform() {
    auto platform = std::make_unique<CPlatform>();
    platform->shell = std::make_unique<CFakeDesktopShell>();
    platform->desktop = std::make_unique<CFakeDesktopIntegration>();
    platform->hotKey = std::make_unique<CFakeGlobalHotKey>();
    platform->tray = std::make_unique<CFakeTrayIcon>();
    platform->lockKeys = std::make_unique<CFakeLockKeys>();
    platform->fileSystems = std::make_unique<CFakeFileSystemKind>();
    return platform;
}

CFakeDesktopShell& FakeShell(CPlatform& platform) {
    return dynamic_cast<CFakeDesktopShell&>(*platform.shell);
}
CFakeDesktopIntegration& FakeDesktop(CPlatform& platform) {
    return dynamic_cast<CFakeDesktopIntegration&>(*platform.desktop);
}
CFakeGlobalHotKey& FakeHotKey(CPlatform& platform) {
    return dynamic_cast<CFakeGlobalHotKey&>(*platform.hotKey);
}
CFakeTrayIcon& FakeTray(CPlatform& platform) {
    return dynamic_cast<CFakeTrayIcon&>(*platform.tray);
}
CFakeLockKeys& FakeLockKeys(CPlatform& platform) {
    return dynamic_cast<CFakeLockKeys&>(*platform.lockKeys);
}
CFakeFileSystemKind& FakeFileSystems(CPlatform& platform) {
    return dynamic_cast<CFakeFileSystemKind&>(*platform.fileSystems);
}
