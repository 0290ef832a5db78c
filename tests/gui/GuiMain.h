#pragma once

// Runs one widget test class on the offscreen platform, with a private home, settings and
// runtime folder. Each test class is its own executable (and CTest entry), so one function
// can be run alone: `MainFrameTest menusFollowTheCommandTable`.
#include <QObject>

int RunGuiTest(QObject& test, int argc, char** argv);

#define TALLOWBY_GUI_TEST_MAIN(TestClass)                                                          \
    int main(int argc, char** argv) {                                                              \
        TestClass test;                                                                            \
        return RunGuiTest(test, argc, argv);                                                       \
    }
