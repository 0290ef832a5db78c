#include "commands/CommandTable.h"

#include "commands/CommandIds.h"

#include <map>

namespace {

MenuEntry Item(int command, const char* text) {
    return {command, text, {}};
}
MenuEntry Separator() {
    return {0, nullptr, {}};
}
MenuEntry Popup(const char* text, std::vector<MenuEntry> children) {
    return {0, text, std::move(children)};
}

// The string entries: prompt, then after "\n" the tooltip.
const std::map<int, const char*>& Entries() {
    static const std::map<int, const char*> entries = {
        {ID_FILE_MOVE_TO, "Move file to"},
        {ID_FILE_COPY_TO, "Copy file into"},
        {ID_FILE_GO_TO_FOLDER, "View file directory (folder)"},
        {ID_FILE_DELETE_FILES, "Delete file"},
        {ID_FILE_OPEN_FILE, "Open file"},
        {ID_EDIT_LIST_INFO, "Edit list item\nEdit List"},
        {ID_EDIT_CREATE_HTML, "Create html file"},
        {ID_EDIT_MOVE_TO_TOP, "Move link to top\nMove to Top"},
        {ID_VIEW_WORKSPACE, "Show or hide the workspace bar\nToggle Workspace"},
        {ID_FILE_NEW_CLASS, "New class\nNew Class"},
        {ID_EDIT_PASTE_LINK, "Paste link from clip board"},
        {ID_EDIT_DELETE_LINK, "Delete link"},
        {ID_FILE_SEARCH, "Search by key words or titles\nSearch"},
        {ID_FILE_NEW_ITEM, "New item\nNew Item"},
        {ID_LIB_COMPRESS, "Compress index library file"},
        {ID_LIB_LOAD, "Load index library file"},
        {ID_LIB_BACKUP, "Backup index library file"},
        {ID_VIEW_OPTIONS, "Changes options\nOptions"},
        {ID_EDIT_CUT_LINK, "Cut link"},
        {ID_FILE_ADD_FROM_FILES, "Add link from file"},
        {ID_FILE_ADD_FROM_FOLDER, "Add link from folder"},
        {ID_EDIT_ADD_TO_BOOKMARK, "Add link to bookmark\nAdd to Bookmark"},
        {ID_EDIT_MOVE_UP, "Move link up\nMove Up"},
        {ID_EDIT_MOVE_DOWN, "Move link down\nMove Down"},
        {ID_EDIT_BOOKMARK, "Show bookmark tab\nBookmark"},
        {ID_HELP_WEBPAGE, "Visit Ostrel Webpage\nWebpage"},
        {ID_LIB_CHECK_LINKS, "Find the links whose files are gone\nCheck Links"},
        {ID_LINK_RELINK, "Find the moved files of broken links and link them again\nRelink"},
        // The application framework's standard entries.
        {ID_APP_ABOUT, "Display program information, version number and copyright\nAbout"},
        {ID_APP_EXIT, "Quit the application; prompts to save documents\nExit"},
        {ID_HELP, "Display help for current task or command\nHelp"},
        {ID_VIEW_TOOLBAR, "Show or hide the toolbar\nToggle ToolBar"},
        {ID_VIEW_STATUS_BAR, "Show or hide the status bar\nToggle StatusBar"},
    };
    return entries;
}

} // namespace

const std::vector<MenuEntry>& MainMenu() {
    static const std::vector<MenuEntry> menu = {
        Popup("&File", {Item(ID_FILE_NEW_CLASS, "&New Class\tCtrl+N"),
                        Item(ID_FILE_NEW_ITEM, "New &Item\tCtrl+I"), Separator(),
                        Item(ID_FILE_ADD_FROM_FILES, "&Add Link From Files...\tCtrl+F"),
                        Item(ID_FILE_ADD_FROM_FOLDER, "Add &Link From Folder...\tCtrl+L"),
                        Separator(), Item(ID_FILE_OPEN_FILE, "&Open File\tCtrl+O"),
                        Item(ID_FILE_GO_TO_FOLDER, "&Go To File Folder"),
                        Item(ID_FILE_MOVE_TO, "&Move Files To..."),
                        Item(ID_FILE_COPY_TO, "&Copy Files To..."),
                        Item(ID_FILE_DELETE_FILES, "&Delete Files"), Separator(),
                        Item(ID_FILE_SEARCH, "&Search...\tCtrl+S"), Separator(),
                        Item(ID_APP_EXIT, "&Exit")}),
        Popup("&Edit",
              {Item(ID_EDIT_LIST_INFO, "&Edit List Info"), Separator(),
               Item(ID_EDIT_CUT_LINK, "&Cut Link\tCtrl+C"),
               Item(ID_EDIT_PASTE_LINK, "&Paste Link\tCtrl+V"),
               Item(ID_EDIT_DELETE_LINK, "&Delete Link\tCtrl+D"),
               Item(ID_EDIT_CREATE_HTML, "C&reate Html File"), Separator(),
               Item(ID_EDIT_BOOKMARK, "&Bookmark\tCtrl+B"),
               Item(ID_EDIT_ADD_TO_BOOKMARK, "&Add To Bookmark"), Separator(),
               Item(ID_EDIT_MOVE_UP, "Move Link &Up"), Item(ID_EDIT_MOVE_DOWN, "Move Link D&own"),
               Item(ID_EDIT_MOVE_TO_TOP, "Move Link To &Top")}),
        Popup("&View",
              {Popup("&Toolbar", {Item(ID_VIEW_TOOLBAR, "&Standard Tool Bar"),
                                  Item(ID_VIEW_WORKSPACE, "&Workspace")}),
               Item(ID_VIEW_STATUS_BAR, "&Status Bar"), Item(ID_VIEW_OPTIONS, "&Options")}),
        Popup("&Ostrel",
              {Item(ID_LIB_COMPRESS, "&Compress Ostrel\tShift+C"),
               Item(ID_LIB_BACKUP, "&Backup Ostrel...\tShift+B"),
               Item(ID_LIB_LOAD, "&Load Ostrel..."), Separator(),
               Item(ID_LIB_CHECK_LINKS, "Check Lin&ks"), Item(ID_LINK_RELINK, "&Relink\u2026")}),
        Popup("&Help", {Item(ID_HELP, "&Help Topics\tF1 "), Item(ID_APP_ABOUT, "&About Fennick..."),
                        Item(ID_HELP_WEBPAGE, "&Visit Webpage")}),
    };
    return menu;
}

const std::vector<Accelerator>& Accelerators() {
    static const std::vector<Accelerator> table = {
        {"Ctrl+B", ID_EDIT_BOOKMARK},
        {"Shift+B", ID_LIB_BACKUP},
        {"Ctrl+C", ID_EDIT_CUT_LINK},
        {"Shift+C", ID_LIB_COMPRESS},
        {"Ctrl+D", ID_EDIT_DELETE_LINK},
        {"Ctrl+F", ID_FILE_ADD_FROM_FILES},
        {"Ctrl+I", ID_FILE_NEW_ITEM},
        {"Ctrl+L", ID_FILE_ADD_FROM_FOLDER},
        {"Shift+L", ID_LIB_LOAD},
        {"Ctrl+M", ID_UNUSED_CTRL_M},
        {"Ctrl+N", ID_FILE_NEW_CLASS},
        {"Ctrl+O", ID_FILE_OPEN_FILE},
        {"Ctrl+S", ID_FILE_SEARCH},
        {"Ctrl+V", ID_EDIT_PASTE_LINK},
        {"F1", ID_HELP},
    };
    return table;
}

const std::vector<MenuEntry>& ClassTreeMenu() {
    static const std::vector<MenuEntry> menu = {
        Item(ID_FILE_NEW_CLASS, "New Class\tCtrl+N"),
        Item(ID_FILE_NEW_ITEM, "New Item\tCtrl+I"),
        Item(ID_EDIT_DELETE_LINK, "Delete"),
        Item(ID_TREE_RENAME, "Rename..."),
        Item(ID_FILE_ADD_FROM_FILES, "Add Link From Files...\tCtrl+F"),
        Item(ID_FILE_ADD_FROM_FOLDER, "Add Link From Folder...\tCtrl+L"),
        Item(ID_FILE_SEARCH, "Search...\tCtrl+S"),
    };
    return menu;
}

const std::vector<MenuEntry>& LinkListMenu() {
    static const std::vector<MenuEntry> menu = {
        Item(ID_FILE_ADD_FROM_FILES, "Add Link From Files...\tCtrl+F"),
        Item(ID_FILE_ADD_FROM_FOLDER, "Add Link From Folder...\tCtrl+L"),
        Separator(),
        Item(ID_EDIT_CUT_LINK, "Cut Link\tCtrl+C"),
        Item(ID_EDIT_PASTE_LINK, "Paste Link\tCtrl+V"),
        Item(ID_EDIT_DELETE_LINK, "Delete File Link\tCtrl+D"),
        Item(ID_EDIT_CREATE_HTML, "Create Html File"),
        Separator(),
        Item(ID_FILE_OPEN_FILE, "Open File\tCtrl+O"),
        Item(ID_FILE_GO_TO_FOLDER, "Go To File Folder"),
        Item(ID_FILE_MOVE_TO, "Move File To..."),
        Item(ID_FILE_COPY_TO, "Copy Files To..."),
        Item(ID_FILE_DELETE_FILES, "Delete Files"),
        Separator(),
        Item(ID_EDIT_MOVE_UP, "Move Link Up"),
        Item(ID_EDIT_MOVE_DOWN, "Move Link Down"),
        Item(ID_EDIT_MOVE_TO_TOP, "Move Link To Top"),
        Separator(),
        Item(ID_LINK_RELINK, "Relink\u2026"),
    };
    return menu;
}

const std::vector<MenuEntry>& BookmarkListMenu() {
    static const std::vector<MenuEntry> menu = {
        Item(ID_BOOKMARK_LOAD, "&Bookmark"),
        Separator(),
        Item(ID_BOOKMARK_DELETE, "Delete Bookmark"),
    };
    return menu;
}

MenuText SplitMenuText(const char* text) {
    const std::string_view all = text == nullptr ? std::string_view() : std::string_view(text);
    const auto tab = all.find('\t');
    if (tab == std::string_view::npos) {
        return {all, {}};
    }
    std::string_view shortcut = all.substr(tab + 1);
    while (!shortcut.empty() && shortcut.back() == ' ') {
        shortcut.remove_suffix(1);
    }
    return {all.substr(0, tab), shortcut};
}

const std::vector<int>& ToolbarButtons() {
    static const std::vector<int> buttons = {ID_FILE_NEW_CLASS,
                                             ID_FILE_NEW_ITEM,
                                             0,
                                             ID_FILE_SEARCH,
                                             ID_EDIT_BOOKMARK,
                                             ID_EDIT_ADD_TO_BOOKMARK,
                                             0,
                                             ID_EDIT_LIST_INFO,
                                             ID_EDIT_MOVE_UP,
                                             ID_EDIT_MOVE_DOWN,
                                             0,
                                             ID_VIEW_WORKSPACE,
                                             ID_VIEW_OPTIONS,
                                             0,
                                             ID_HELP_WEBPAGE,
                                             ID_APP_ABOUT};
    return buttons;
}

CommandPrompt PromptOf(int command) {
    const auto& entries = Entries();
    const auto it = entries.find(command);
    if (it == entries.end()) {
        return {};
    }
    const std::string_view entry = it->second;
    const auto newline = entry.find('\n');
    if (newline == std::string_view::npos) {
        return {entry, {}};
    }
    return {entry.substr(0, newline), entry.substr(newline + 1)};
}

const std::vector<const char*>& MenuIconNames() {
    // 31 pictures; the entries no command uses keep their place in the list.
    static const std::vector<const char*> names = {
        "new-class", "new-item",   "delete",       "copy-files",  "add-file",  "add-folder",
        "search",    "cut",        "paste",        "move-up",     "move-down", "edit-list",
        "open-file", "move-files", "item",         "move-to-top", "load",      "backup",
        "class",     "bookmark",   "add-bookmark", "compress",    "find",      "directory",
        "workspace", "about",      "webpage",      "options",     "help",      "go-to-folder",
        "html"};
    return names;
}

int MenuIconIndexOf(int command) {
    static const std::map<int, int> icons = {
        {ID_FILE_OPEN_FILE, 12},
        {ID_FILE_GO_TO_FOLDER, 29},
        {ID_FILE_NEW_CLASS, 0},
        {ID_FILE_NEW_ITEM, 1},
        {ID_FILE_DELETE_FILES, 2},
        {ID_FILE_ADD_FROM_FILES, 4},
        {ID_FILE_ADD_FROM_FOLDER, 5},
        {ID_FILE_SEARCH, 6},
        {ID_EDIT_LIST_INFO, 11},
        {ID_EDIT_DELETE_LINK, 2},
        {ID_EDIT_CUT_LINK, 7},
        {ID_EDIT_PASTE_LINK, 8},
        {ID_EDIT_CREATE_HTML, 30},
        {ID_EDIT_MOVE_UP, 9},
        {ID_EDIT_MOVE_DOWN, 10},
        {ID_EDIT_BOOKMARK, 19},
        {ID_EDIT_ADD_TO_BOOKMARK, 20},
        {ID_VIEW_OPTIONS, 27},
        {ID_LIB_BACKUP, 17},
        {ID_LIB_LOAD, 16},
        {ID_APP_ABOUT, 25},
        {ID_HELP_WEBPAGE, 26},
    };
    const auto it = icons.find(command);
    return it == icons.end() ? -1 : it->second;
}

const char* ToolbarIconNameOf(int command) {
    switch (command) {
    case ID_VIEW_WORKSPACE:
        return "workspace";
    default: {
        const int index = MenuIconIndexOf(command);
        return index < 0 ? nullptr : MenuIconNames()[static_cast<size_t>(index)];
    }
    }
}
