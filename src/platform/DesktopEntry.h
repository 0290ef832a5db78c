#pragma once

#include <QString>

// The per-user desktop entry that makes the program known to the desktop (menus, "Open
// With"): $XDG_DATA_HOME/applications/tallowby-ostrel.desktop.
QString DesktopEntryPath();
// Exec is the program's absolute path, quoted as desktop entries require.
bool WriteDesktopEntry(const QString& programPath, const QString& iconPath);
bool RemoveDesktopEntry();
// The entry that starts the program at log-in:
// $XDG_CONFIG_HOME/autostart/Corbel.desktop.
QString AutostartEntryPath();
// Exec is the program's path made absolute (a desktop starts it from anywhere), quoted.
// The entry is marked as this program's with the key X-Tallowby-Program.
bool WriteAutostartEntry(const QString& programPath);
// True also when there was no entry. An entry of another program under the same name is
// left where it is.
bool RemoveAutostartEntry();
// An entry of another program (one without the mark) stands where the autostart entry goes.
bool AutostartEntryOfAnother();
// Quoting of one argument of an Exec line.
QString QuoteExecArgument(const QString& argument);
