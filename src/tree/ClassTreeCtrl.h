#pragma once

#include "tree/ClassTreeText.h"

#include <QTreeWidget>

#include <functional>
#include <map>
#include <string>

class CLinkListCtrl;
class QMenu;

// The tree of classes and items on the "Directory" page. Every change writes the whole
// class tree text into the library file at once and hands it to the find panel.
class CClassTreeCtrl : public QTreeWidget {
    Q_OBJECT
public:
    explicit CClassTreeCtrl(QWidget* parent = nullptr);

    // The library file the tree's commands work on.
    void SetLibraryPath(std::string path) { m_libraryPath = std::move(path); }
    void SetLinkList(CLinkListCtrl* list) { m_linkList = list; }
    void SetCellEditingQuery(std::function<bool()> query) { m_cellEditing = std::move(query); }
    // Asked before Delete; the default asks the user.
    void SetDeleteConfirmation(std::function<bool()> confirm) {
        m_confirmDelete = std::move(confirm);
    }
    // The work behind a command of the context menu that other parts provide (Search, the
    // link-adding commands); without one the entry stays disabled.
    void SetCommandHandler(int command, std::function<void()> handler);

    void LoadClassTree(const std::string& libraryPath);
    void SaveClassTree(const std::string& libraryPath);
    std::string SerializeNode(const QTreeWidgetItem* node) const;

    void OnNewClass();
    void OnNewItem();
    void OnRename();
    void OnDelete();
    // Adding links to the selected item: from chosen files, or from a whole folder tree.
    void OnAddLinkFromFiles();
    void OnAddLinkFromFolder();
    // Whether titles come from the files' content; set by the last confirmed form.
    bool UseTitleName() const { return m_useTitleName; }
    // The end of an in-place edit of the selected node's name. False when refused.
    bool RenameSelected(const QString& candidate);

    void SelectRoot();
    NodeKind SelectedNodeKind() const;
    static NodeKind KindOf(const QTreeWidgetItem* node);
    static std::int32_t ItemIdOf(const QTreeWidgetItem* node);
    static std::string NameOf(const QTreeWidgetItem* node);
    std::int32_t NextItemId() const { return m_nextItemId; }

    // The enabling rule of a context-menu command.
    bool IsCommandEnabled(int command) const;
    QMenu* BuildContextMenu(QWidget* parent);

signals:
    void SelectedNodeChanged();
    // The class tree text just written (or not, when the file could not be written).
    void ClassTreeSaved(const std::string& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const TreeNode& node);
    TreeNode ToNode(const QTreeWidgetItem* node) const;
    void SetName(QTreeWidgetItem* node, const std::string& name);
    void OnSelectionChanged(QTreeWidgetItem* current);
    void DeleteLinksBelow(const QTreeWidgetItem* node);
    bool CanDeleteSelected() const;
    void Save() { SaveClassTree(m_libraryPath); }

    std::string m_libraryPath;
    std::int32_t m_nextItemId = 10;
    CLinkListCtrl* m_linkList = nullptr;
    std::function<bool()> m_cellEditing;
    std::function<bool()> m_confirmDelete;
    std::map<int, std::function<void()>> m_handlers;
    bool m_useTitleName = false;
};
