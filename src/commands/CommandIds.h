#pragma once

// Command identifiers of the main window's menus, toolbar and accelerators.
enum CommandId : int {
    ID_FILE_MOVE_TO = 32775,
    ID_FILE_COPY_TO = 32776,
    ID_FILE_GO_TO_FOLDER = 32777,
    ID_FILE_DELETE_FILES = 32778,
    ID_FILE_OPEN_FILE = 32779,
    ID_EDIT_LIST_INFO = 32790,
    ID_EDIT_CREATE_HTML = 32791,
    ID_EDIT_MOVE_TO_TOP = 32792,
    ID_VIEW_WORKSPACE = 32803,
    ID_UNUSED_CTRL_M = 32830,
    ID_FILE_NEW_CLASS = 32835,
    ID_EDIT_PASTE_LINK = 32836,
    ID_EDIT_DELETE_LINK = 32843, // also "Delete" of the class tree's menu: the selected node
    ID_TREE_RENAME = 32844,
    ID_FILE_SEARCH = 32849,
    ID_FILE_NEW_ITEM = 32851,
    ID_LIB_COMPRESS = 32857,
    ID_LIB_LOAD = 32858,
    ID_LIB_BACKUP = 32859,
    ID_VIEW_OPTIONS = 32864,
    ID_EDIT_CUT_LINK = 32866,
    ID_FILE_ADD_FROM_FILES = 32867,
    ID_BOOKMARK_LOAD = 32869, // the bookmark list's own menu: jump to the selected bookmark
    ID_FILE_ADD_FROM_FOLDER = 32870,
    ID_EDIT_ADD_TO_BOOKMARK = 32871,
    ID_EDIT_MOVE_UP = 32874,
    ID_EDIT_MOVE_DOWN = 32875,
    ID_EDIT_BOOKMARK = 32878,
    ID_HELP_WEBPAGE = 32882,
    ID_BOOKMARK_DELETE = 32883, // the bookmark list's own menu
    ID_LIB_CHECK_LINKS = 32890,
    ID_LINK_RELINK = 32891,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_HELP = 57670,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
};
