#pragma once

// Shared by the benchmarks that run the main window: a program folder of its own in a
// temporary folder, with the built templates and the library made from them, and the
// per-user settings kept inside it; and the main window on stand-ins for the desktop.
#include "platform/FakePlatform.h"
#include "shell/MainFrame.h"
#include "store/Provisioning.h"

#include <QByteArray>
#include <QSettings>
#include <QtGlobal>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

// The folder's path, ending in "/". Call before the application object is made.
inline std::string MakeBenchProgramFolder(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    fs::create_directories(dir / "config");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((dir / "config").string()));
    const std::string folder = dir.string() + "/";
    const std::string templates = TALLOWBY_TEMPLATE_DIR;
    for (const char* name : {"FileInfo1.fif", "SetLib1.cdb", "Sorrel1.cdb", "Init.fif"}) {
        fs::copy_file(templates + name, folder + name);
    }
    ProvisionLibraryFile(SameFolder(folder));
    return folder;
}

inline std::filesystem::path BenchFolderPath() {
    return std::filesystem::temp_directory_path() / ("tallowby-bench-" + std::to_string(getpid()));
}

// The main window of a program folder, created but not shown.
struct BenchWindow {
    std::unique_ptr<CPlatform> platform = MakeFakePlatform();
    std::shared_ptr<QSettings> settings =
        std::make_shared<QSettings>(QStringLiteral("Kestrelhaus"), QStringLiteral("Tallowby 2.00"));
    std::unique_ptr<CMainFrame> frame;

    // False when the window could not be created.
    bool Open(const std::string& folder) {
        frame = std::make_unique<CMainFrame>(SameFolder(folder), settings, *platform);
        return frame->Create();
    }
};
