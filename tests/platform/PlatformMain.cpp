// Runs the platform tests with a private home, configuration and data folder, on the
// offscreen platform unless the caller chose one (the X11 run chooses xcb).
#include "store/TestSupport.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    auto home = std::make_unique<TempDir>();
    qputenv("HOME", QByteArray::fromStdString(home->Path()));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(*home / "config"));
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(*home / "data"));
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(*home / "run"));
    mkdir((*home / "run").c_str(), 0700);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int code = 0;
    {
        QApplication app(argc, argv);
        code = RUN_ALL_TESTS();
    }
    home.reset();
    return code;
}
