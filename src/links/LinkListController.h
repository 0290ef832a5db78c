#pragma once

#include "tree/ClassTreeText.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <string>

class CCommandRegistry;
class CLibraryService;
class CLinkListCtrl;
class IDesktopShell;

// The link list's part of the window: it follows the class tree's selection (the frame
// wires the tree's signal to OnNodeSelected), opens a double-clicked row's file, shows the
// list's context menu, and brings the command states up to date when the list changes.
class CLinkListController : public QObject {
    Q_OBJECT
public:
    CLinkListController(CCommandRegistry& registry, CLinkListCtrl* list, IDesktopShell& shell,
                        std::function<bool()> cellEditing, QObject* parent = nullptr);

    // A node of the tree was selected: an item's links are shown, anything else empties the
    // list; nothing changes while the list is busy or a cell is being edited.
    void OnNodeSelected(NodeKind kind, std::int32_t itemId);

private:
    void ShowContextMenu(const QPoint& globalPos);
    void Open(const std::string& path);

    CCommandRegistry& m_registry;
    CLinkListCtrl* m_list;
    IDesktopShell& m_shell;
    std::function<bool()> m_cellEditing;
};
