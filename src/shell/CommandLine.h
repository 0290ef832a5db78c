#pragma once

#include <string>
#include <vector>

// The self-registration switches: "-" or "/" followed by "RegServer" or "UnregServer" in
// any letter case, and only as the last thing on the command line (a switch followed by
// any further word is not one).
enum class RegistrationSwitch { None, Register, Unregister };

RegistrationSwitch FindRegistrationSwitch(const std::string& commandLine);
// The arguments after the program's name, joined by blanks as one command line.
std::string JoinArguments(const std::vector<std::string>& arguments);
