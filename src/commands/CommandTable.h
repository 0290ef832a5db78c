#pragma once

#include <string_view>
#include <vector>

// The main window's command table as data: menus, accelerators, toolbar, status prompts,
// tooltips and menu icons, and the context menus of the class tree, the link list and the
// bookmark list.
// Actions and menus are built from it; nothing here needs a display.

struct MenuEntry {
    int command;      // 0 for a separator or a popup
    const char* text; // "&New Class\tCtrl+N": the text after a tab is the shortcut shown
    std::vector<MenuEntry> children; // entries of a popup
};

struct Accelerator {
    const char* key; // in QKeySequence's portable text, e.g. "Ctrl+B"
    int command;
};

// The five popups of the menu bar, in order.
const std::vector<MenuEntry>& MainMenu();
const std::vector<Accelerator>& Accelerators();
// The context menus, with their own texts: the class tree's, the link list's and the
// bookmark list's.
const std::vector<MenuEntry>& ClassTreeMenu();
const std::vector<MenuEntry>& LinkListMenu();
const std::vector<MenuEntry>& BookmarkListMenu();

// A menu text split at its tab: the text a reader hears, and the shortcut shown at the
// right ("" when none). "&New Class\tCtrl+N" gives "&New Class" and "Ctrl+N".
struct MenuText {
    std::string_view text;
    std::string_view shortcut;
};
MenuText SplitMenuText(const char* text);
// Toolbar buttons in order; 0 is a separator.
const std::vector<int>& ToolbarButtons();

// The status-bar prompt and the tooltip of a command (empty when it has none).
struct CommandPrompt {
    std::string_view prompt;
    std::string_view tooltip;
};
CommandPrompt PromptOf(int command);

// The menu's icon list (31 pictures, by name) and which command shows which of them.
const std::vector<const char*>& MenuIconNames();
int MenuIconIndexOf(int command); // -1: no icon
// The toolbar's picture of a button's command.
const char* ToolbarIconNameOf(int command);

inline constexpr const char* kIdlePrompt = "For Help, press F1";
