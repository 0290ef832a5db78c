// Runs every widget test on the offscreen platform, with a private home, settings and
// runtime folder.
#include "store/TestSupport.h"
#include "ui/Pictures.h"

#include <QApplication>

#include <memory>
#include <sys/stat.h>

int RunMainFrameTests(int argc, char** argv);
int RunClassTreeTests(int argc, char** argv);
int RunLinkListTests(int argc, char** argv);
int RunInitFilesIndexTests(int argc, char** argv);

int main(int argc, char** argv) {
    auto home = std::make_unique<TempDir>();
    qputenv("HOME", QByteArray::fromStdString(home->Path()));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(*home / "config"));
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(*home / "data"));
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(*home / "run"));
    mkdir((*home / "run").c_str(), 0700);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int code = 0;
    {
        QApplication app(argc, argv);
        pictures::UseDesktopIconTheme();
        code |= RunMainFrameTests(argc, argv);
        code |= RunClassTreeTests(argc, argv);
        code |= RunLinkListTests(argc, argv);
        code |= RunInitFilesIndexTests(argc, argv);
    }
    home.reset();
    return code;
}
