#pragma once

#include <QString>

// Start-up of the desktop program, in order: program folder, title, single instance,
// library file, registration switches, settings, main window. Returns the exit code.
int RunOstrel(int argc, char** argv);

// The product web page: the setting "Webpage", or the default address.
QString ProductWebpage();
