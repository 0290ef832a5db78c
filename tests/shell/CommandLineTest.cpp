#include "shell/CommandLine.h"

#include <gtest/gtest.h>

TEST(CommandLine, RegistrationSwitchOnlyWhenLast) {
    struct Case {
        const char* line;
        RegistrationSwitch expected;
    };
    const Case cases[] = {
        {"-RegServer", RegistrationSwitch::Register},
        {"/regserver", RegistrationSwitch::Register},
        {"-UNREGSERVER", RegistrationSwitch::Unregister},
        {"/UnregServer", RegistrationSwitch::Unregister},
        {"file.txt -x /RegServer", RegistrationSwitch::Register},
        {"-RegServer now", RegistrationSwitch::None},
        {"RegServer", RegistrationSwitch::None},
        {"-Reg Server", RegistrationSwitch::None},
        {"", RegistrationSwitch::None},
        {"--RegServer", RegistrationSwitch::Register}, // the second dash starts the text
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindRegistrationSwitch(c.line), c.expected) << c.line;
    }
    EXPECT_EQ(JoinArguments({"a", "-RegServer"}), "a -RegServer");
}
