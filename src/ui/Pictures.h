#pragma once

#include <QIcon>
#include <QString>

#include <cstddef>
#include <future>

// The program's pictures, drawn from their SVG files into PNG files at build time.
namespace pictures {

// A picture by name (for instance "search"), for menus, tabs and trees.
QIcon Icon(const QString& name);
// The same picture with the toolbar's three looks: normal, hot (pointer over it, shown by
// the Active mode) and disabled.
QIcon ToolbarIcon(const QString& name);
// The program's own icon.
QIcon ProgramIcon();
// Starts decoding, on another thread, the pictures a window shows first, so that the first
// paint finds them decoded. A picture asked for before its turn is decoded where it is
// asked for, as always. Keep the result until the application object goes: it waits for
// the decoding to end.
std::future<void> DecodeAhead();
// How many pictures decoded ahead wait to be asked for.
std::size_t PicturesDecodedAhead();

// File-type pictures come from the desktop's icon theme; where none is set (a bare X
// session), from Adwaita.
void UseDesktopIconTheme();

} // namespace pictures
