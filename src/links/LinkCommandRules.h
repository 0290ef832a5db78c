#pragma once

// What the enabling rules of the link commands read of the link list and the class tree.
// Counts, not rows: computing them costs the same for one selected row or 100,000.
struct LinkListState {
    int rowCount = 0;
    int selectedCount = 0;
    int firstSelectedRow = -1; // -1 when none
    bool cutPending = false;
    bool itemSelected = false; // the class tree's selected node is an item
};

// The enabling rule of a link command, chosen from the main menu (and toolbar and
// accelerators) or from the link list's own menu.
bool LinkCommandEnabled(int command, bool fromContextMenu, const LinkListState& state);
