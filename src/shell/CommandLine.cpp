/*
 * Picks the self-registration switch out of a command line, and rebuilds one command line from an
 * argument list.
 */
#include "shell/CommandLine.h"

#include <strings.h>

RegistrationSwitch FindRegistrationSwitch(const std::string& commandLine) {
    std::size_t at = commandLine.find_first_of("-/");
    while (at != std::string::npos) {
        // The whole rest of the line must match, in any letter case: "/regserver" matches but
        // "/RegServer x" does not, and the next "-" or "/" is then tried.
        const std::string rest = commandLine.substr(at + 1);
        if (strcasecmp(rest.c_str(), "UnregServer") == 0) {
            return RegistrationSwitch::Unregister;
        }
        if (strcasecmp(rest.c_str(), "RegServer") == 0) {
            return RegistrationSwitch::Register;
        }
        at = commandLine.find_first_of("-/", at + 1);
    }
    return RegistrationSwitch::None;
}

std::string JoinArguments(const std::vector<std::string>& arguments) {
    std::string line;
    for (const auto& a : arguments) {
        if (!line.empty()) {
            line += ' ';
        }
        line += a;
    }
    return line;
}
