/*
 * Runs one Qt widget test in a throwaway environment: a temporary home holds fresh config, data,
 * runtime, cache and state folders, the session bus and desktop are hidden, and the offscreen
 * platform is chosen before the application exists.
 */
#include "gui/GuiMain.h"

#include "store/TestSupport.h"
#include "ui/Pictures.h"

#include <QApplication>
#include <QTest>

#include <memory>
#include <sys/stat.h>

int RunGuiTest(QObject& test, int argc, char** argv) {
    auto home = std::make_unique<TempDir>();
    qputenv("HOME", QByteArray::fromStdString(home->Path()));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(*home / "config"));
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(*home / "data"));
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(*home / "run"));
    qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(*home / "cache"));
    qputenv("XDG_STATE_HOME", QByteArray::fromStdString(*home / "state"));
    // Nothing reaches the caller's session bus or desktop.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("XDG_CURRENT_DESKTOP");
    // Qt expects the runtime folder to exist and be private to the user, hence mode 0700.
    mkdir((*home / "run").c_str(), 0700);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int code = 0;
    {
        // The application lives in its own scope, so it is destroyed before the temporary home is
        // removed at the end.
        QApplication app(argc, argv);
        pictures::UseDesktopIconTheme();
        code = QTest::qExec(&test, argc, argv);
    }
    home.reset();
    return code;
}
