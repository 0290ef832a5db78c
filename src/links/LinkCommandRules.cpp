#include "links/LinkCommandRules.h"

#include "commands/CommandIds.h"

bool LinkCommandEnabled(int command, bool fromContextMenu, const LinkListState& s) {
    const int selected = s.selectedCount;
    switch (command) {
    case ID_FILE_ADD_FROM_FILES:
    case ID_FILE_ADD_FROM_FOLDER:
        return s.itemSelected;
    case ID_EDIT_PASTE_LINK:
        return s.cutPending && s.itemSelected;
    case ID_EDIT_DELETE_LINK:
        return fromContextMenu ? selected >= 1 : selected == 1;
    case ID_EDIT_CREATE_HTML:
        return s.rowCount > 0;
    case ID_EDIT_CUT_LINK:
    case ID_FILE_OPEN_FILE:
    case ID_FILE_GO_TO_FOLDER:
    case ID_FILE_MOVE_TO:
    case ID_FILE_COPY_TO:
    case ID_FILE_DELETE_FILES:
        return selected >= 1;
    case ID_EDIT_MOVE_UP:
        return selected == 1 && s.firstSelectedRow != 0;
    case ID_EDIT_MOVE_DOWN:
        return selected == 1 && s.firstSelectedRow != s.rowCount - 1;
    case ID_EDIT_MOVE_TO_TOP:
        return selected == 1;
    // Not in the list's own menu.
    case ID_EDIT_ADD_TO_BOOKMARK:
        return !fromContextMenu && selected == 1;
    case ID_EDIT_LIST_INFO:
        return !fromContextMenu;
    default:
        return false;
    }
}
