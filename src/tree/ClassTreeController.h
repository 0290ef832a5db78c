#pragma once

#include <QObject>

class CClassTreeCtrl;
class CCommandRegistry;
class CCoolTabCtrl;

// The class tree's commands: New Class and New Item from the main window (on the
// "Directory" tab), and the tree's own context menu (New Class, New Item, Delete,
// Rename..., Search...). The adding commands of that menu come from the adding controller.
class CClassTreeController : public QObject {
    Q_OBJECT
public:
    CClassTreeController(CCommandRegistry& registry, CClassTreeCtrl* tree, CCoolTabCtrl* tabs,
                         QObject* parent = nullptr);

private:
    void ShowContextMenu(const QPoint& globalPos);

    CCommandRegistry& m_registry;
    CClassTreeCtrl* m_tree;
    CCoolTabCtrl* m_tabs;
};
