#include "shell/VellumApp.h"

#include "channel/ChannelFrame.h"
#include "platform/Platform.h"
#include "platform/ProgramFolder.h"
#include "platform/RuntimeFolder.h"
#include "platform/SingleInstance.h"
#include "platform/StartupWarmup.h"
#include "settings/SettingsFile.h"
#include "shell/CommandLine.h"
#include "shell/MainFrame.h"
#include "store/DataFiles.h"
#include "store/DataFolder.h"
#include "store/Provisioning.h"
#include "ui/AppTitle.h"
#include "ui/Pictures.h"
#include "ui/ProgramStyle.h"

#include <QApplication>
#include <QMessageBox>
#include <QSettings>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kDefaultWebpage = "https://www.kestrelhaus.example/tallowby/";

std::shared_ptr<QSettings> OpenSettings() {
    auto settings =
        std::make_shared<QSettings>(QStringLiteral("Kestrelhaus"), QStringLiteral("Tallowby 2.00"));
    settings->beginGroup(QStringLiteral("Settings"));
    return settings;
}

// The answer to a registration switch: 0 when the desktop entry was written or removed,
// 1 (and a line on the error output) when it could not be.
int Register(RegistrationSwitch which, const ProgramFolders& folders,
             IDesktopIntegration& desktop) {
    const bool registering = which == RegistrationSwitch::Register;
    const bool done =
        registering ? desktop.WriteProgramEntry(
                          QString::fromStdString(GetExecutableFolder()) + QStringLiteral("ostrel"),
                          QString::fromStdString(folders.files) + QStringLiteral("ostrel.svg"))
                    : desktop.RemoveProgramEntry();
    if (!done) {
        std::fprintf(stderr, "ostrel: the desktop entry could not be %s\n",
                     registering ? "written" : "removed");
        return 1;
    }
    return 0;
}

// Says why the program cannot start, on the error output and in a message box.
int FailStart(const std::string& why) {
    std::fprintf(stderr, "ostrel: %s\n", why.c_str());
    QMessageBox::critical(nullptr, QStringLiteral("Tallowby"), QString::fromStdString(why));
    return 1;
}

} // namespace

QString ProductWebpage() {
    const QString stored = OpenSettings()->value(QStringLiteral("Webpage")).toString();
    return stored.isEmpty() ? QString::fromLatin1(kDefaultWebpage) : stored;
}

int RunOstrel(int argc, char** argv) {
    QApplication app(argc, argv);
    // The fonts, the session bus and the window's first pictures get ready on threads of
    // their own while the window is built; each is done before the application object
    // goes, whichever way the start ends.
    CFontWarmup fonts;
    CSessionBusWarmup bus;
    const std::future<void> picturesDecoded = pictures::DecodeAhead();
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    const RegistrationSwitch registration = FindRegistrationSwitch(JoinArguments(arguments));
    if (registration == RegistrationSwitch::None) {
        // Only a start that makes a window needs the bus; a registration must not start one.
        bus.Connect();
    }

    QApplication::setOrganizationName(QStringLiteral("Kestrelhaus"));
    QApplication::setApplicationName(QStringLiteral("Tallowby 2.00"));
    // An empty display name: a window's caption is exactly its title, so that the main
    // window with no TitleName has an empty caption instead of the application's name,
    // and no other window gets a name appended.
    QGuiApplication::setApplicationDisplayName(QStringLiteral(""));
    UseProgramStyle();
    QApplication::setWindowIcon(pictures::ProgramIcon());
    pictures::UseDesktopIconTheme();

    // Where the data lives and where the program's own files are; an installed program
    // makes the user's data folder at its first start.
    // The environment's bytes as they are: a folder name need not be UTF-8.
    const auto environment = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value != nullptr ? value : "");
    };
    const FolderChoice choice = ChooseProgramFolders(
        GetExecutableFolder(), environment("XDG_DATA_HOME"), environment("HOME"));
    if (!choice.error.empty()) {
        return FailStart(choice.error);
    }
    if (!choice.warning.empty()) {
        std::fprintf(stderr, "ostrel: %s\n", choice.warning.c_str());
    }
    if (!choice.portable) {
        if (const std::string problem = PrepareDataFolder(choice.folders); !problem.empty()) {
            return FailStart(problem);
        }
    }
    const ProgramFolders& folders = choice.folders;
    UseProgramFolders(folders);

    std::string title;
    {
        CSettingsFile settings;
        settings.Load(folders.data + kSettingsFileName);
        settings.ReadValue("System", "TitleName", title);
    }
    SetAppTitle(QString::fromStdString(title));

    CSingleInstance instance(TallowbyRuntimeFolder(), AppTitle());
    if (!instance.TryLock()) {
        // Another copy runs: bring it up and end without a window of our own. A copy that
        // holds the lock but does not answer is hung or busy; say so rather than vanish.
        if (!instance.AskRunningCopyToShow()) {
            std::fprintf(stderr, "ostrel: another copy is running but does not answer\n");
            QMessageBox::warning(
                nullptr, AppTitle(),
                QStringLiteral("Another copy of this program is running but does not answer. "
                               "Wait until it has finished what it is doing, or end it, and "
                               "start the program again."));
            return 1;
        }
        return 0;
    }

    ProvisionLibraryFile(folders);

    const std::unique_ptr<CPlatform> platform = MakeLinuxPlatform();
    if (registration != RegistrationSwitch::None) {
        return Register(registration, folders, *platform->desktop);
    }

    fonts.Wait();
    auto frame = std::make_unique<CMainFrame>(folders, OpenSettings(), *platform);
    frame->SetWebpage(ProductWebpage());
    if (!frame->Create()) {
        QMessageBox::critical(nullptr, AppTitle(),
                              QStringLiteral("Failed to create empty document."));
        return 1;
    }
    frame->setWindowTitle(AppTitle());

    instance.Listen([&frame](quint32 type, const QByteArray& payload) -> qint32 {
        if (type == channel::kShowWindow) {
            frame->ShowInFront();
            return 0;
        }
        if (type == channel::kAddFiles) {
            return frame->OnAddFiles(payload);
        }
        return -1;
    });

    if (!frame->StartsHidden()) {
        frame->showMaximized();
    } else {
        // The bars that float are windows of their own: they wait with the frame.
        frame->hide();
    }
    const int code = app.exec();
    frame.reset();
    return code;
}
