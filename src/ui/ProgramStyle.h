#pragma once

// Puts the program's style over the style the application chose (from the desktop, the
// -style switch or QT_STYLE_OVERRIDE) when that is Fusion or Windows, before any window is
// made. It draws everything as that style does; it only reads the style's own toolbar
// arrows with their format given, where Qt would load every image plugin to guess it
// while the main window starts, and lets greyed menu entries become current, so that the
// status bar shows their prompts.
void UseProgramStyle();
