#pragma once

#include "platform/Platform.h"

#include <QUrl>

#include <map>
#include <string>
#include <vector>

// Stand-ins for the desktop in tests: they do nothing outside the process, record what they
// were asked, and answer what the test sets.

class CFakeDesktopShell final : public IDesktopShell {
public:
    bool OpenUrl(const QUrl& url) override;
    bool ShowInFolder(const std::string& path) override;
    bool MoveToTrash(const std::string& path, QString* error) override;

    std::vector<QUrl> openedUrls;
    std::vector<std::string> shownInFolder;
    std::vector<std::string> trashed; // asked for, whether or not it "worked"
    bool succeed = true;              // the answer to every call
    bool fileManagerAnswers = true;   // ShowInFolder's answer, when succeed is true
    QString trashError = QStringLiteral("The trash is not available.");
};

class CFakeDesktopIntegration final : public IDesktopIntegration {
public:
    bool WriteProgramEntry(const QString& programPath, const QString& iconPath) override;
    bool RemoveProgramEntry() override;
    bool SetAutostart(bool on, const QString& programPath) override;
    bool IsAutostart() const override { return autostart; }
    bool AutostartHeldByAnother() const override { return foreignAutostart; }

    bool programEntry = false;
    QString programPath; // of the last program entry written
    QString iconPath;
    bool autostart = false;
    QString autostartProgram;      // of the last autostart turned on
    bool foreignAutostart = false; // another program's entry is in the way until turned on
    bool succeed = true;           // the answer to every change; false leaves the state alone
};

class CFakeGlobalHotKey final : public IGlobalHotKey {
public:
    HotKeyResult Register(Qt::KeyboardModifiers modifiers, int qtKey) override;
    void Unregister() override;
    void SetHandler(std::function<void()> pressed) override { handler = std::move(pressed); }
    // The user presses the registered key: calls the handler; false when no key is
    // registered or no handler set.
    bool Press();

    HotKeyResult answer = HotKeyResult::Ok; // what Register answers
    bool registered = false;
    Qt::KeyboardModifiers modifiers;
    int key = 0;
    std::function<void()> handler;
};

class CFakeTrayIcon final : public ITrayIcon {
public:
    bool IsAvailable() const override { return available; }
    void Show(const QIcon& shownIcon, const QString& shownToolTip) override;
    void Hide() override { visible = false; }
    void SetActivatedHandler(std::function<void()> activated) override {
        handler = std::move(activated);
    }
    void SetMenu(QMenu* contextMenu) override { menu = contextMenu; }
    // The user clicks the icon: calls the handler; false when hidden or no handler set.
    bool Activate();

    bool available = true;
    bool visible = false;
    QIcon icon;
    QString toolTip;
    QMenu* menu = nullptr;
    std::function<void()> handler;
};

class CFakeLockKeys final : public ILockKeys {
public:
    bool CapsLock() const override { return caps; }
    bool NumLock() const override { return num; }
    bool ScrollLock() const override { return scroll; }

    bool caps = false;
    bool num = false;
    bool scroll = false;
};

// Invented mounts: a folder has the facts of the longest mount point it lies in, others
// those of a local disk.
class CFakeFileSystemKind final : public IFileSystemKind {
public:
    FileSystemFacts FactsOf(const std::string& folder) const override;

    std::map<std::string, FileSystemFacts> mounts; // by mount point, ending in "/"
    FileSystemFacts others{"ext4", false, false};
    mutable std::vector<std::string> asked;
};

std::unique_ptr<CPlatform> MakeFakePlatform();

// The parts of a bundle made by MakeFakePlatform.
CFakeDesktopShell& FakeShell(CPlatform& platform);
CFakeDesktopIntegration& FakeDesktop(CPlatform& platform);
CFakeGlobalHotKey& FakeHotKey(CPlatform& platform);
CFakeTrayIcon& FakeTray(CPlatform& platform);
CFakeLockKeys& FakeLockKeys(CPlatform& platform);
CFakeFileSystemKind& FakeFileSystems(CPlatform& platform);
