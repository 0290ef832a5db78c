#pragma once

#include "tree/ClassTreeText.h"
#include "tree/DragTreeCtrl.h"

#include <QByteArray>
#include <QIcon>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CLibraryService;

// A class tree read from the library and made into rows that belong to no tree yet.
struct PreparedClassTree {
    TreeTextRead read = TreeTextRead::Failed;
    std::int32_t nextItemId = 10;
    std::vector<std::unique_ptr<QTreeWidgetItem>> roots;
};

// The tree of classes and items on the "Directory" page. Every change stores the whole
// class tree text through the library service at once; a change that cannot be stored is
// taken back and the user is told why. Nodes move by dragging and by Move Up and Move Down;
// links dragged from the link list and files dragged from a file manager drop onto items.
class CClassTreeCtrl : public CDragTreeCtrl {
    Q_OBJECT
public:
    explicit CClassTreeCtrl(QWidget* parent = nullptr);
    ~CClassTreeCtrl() override;

    void SetService(CLibraryService* service) { m_service = service; }
    // Asked before Delete; the default asks the user.
    void SetDeleteConfirmation(std::function<bool()> confirm) {
        m_confirmDelete = std::move(confirm);
    }

    // Fills the tree from the library (the root alone for a library without a tree yet).
    void LoadClassTree();
    // Reads the library's class tree and makes its rows, touching no widget: it may run on
    // another thread while the window is built, and LoadClassTree then only shows them.
    static PreparedClassTree PrepareClassTree(const std::string& libraryPath);
    // Shows rows made by PrepareClassTree. A tree that could not be read is read again
    // through the service, which logs why it fails.
    void LoadClassTree(PreparedClassTree prepared);
    // The picture of every node of a kind.
    const QIcon& NodeIcon(NodeKind kind) const;
    // The text of a node and its subtree, as ::SerializeNode gives it, without leaveOut
    // and its subtree.
    std::string SerializeNode(const QTreeWidgetItem* node,
                              const QTreeWidgetItem* leaveOut = nullptr) const;
    using QTreeWidget::itemFromIndex;

    void OnNewClass();
    void OnNewItem();
    void OnRename();
    void OnDelete();
    // The selected node changes places with its previous or next sibling.
    void OnMoveUp();
    void OnMoveDown();
    // The end of an in-place edit of the selected node's name. False when refused.
    bool RenameSelected(const QString& candidate);
    bool RenameNode(QTreeWidgetItem* node, const QString& candidate);
    // Names the selected node and stores the tree, without the rename's rule that siblings
    // differ (items made for another program's files take their folder's name as it is).
    // False, and the old name kept, for a name the tree cannot hold or a failed save.
    bool NameSelected(const std::string& name);

    void SelectRoot();
    NodeKind SelectedNodeKind() const;
    // The selected item's id; 0 when the selected node is not an item.
    std::int32_t SelectedItemId() const;
    static NodeKind KindOf(const QTreeWidgetItem* node);
    static std::int32_t ItemIdOf(const QTreeWidgetItem* node);
    static std::string NameOf(const QTreeWidgetItem* node);
    std::int32_t NextItemId() const { return m_nextItemId; }

    // The rules of the tree's own commands.
    bool CanMakeChild() const; // New Class, New Item: the root or a class is selected
    bool CanDeleteSelected() const;
    bool CanRenameSelected() const;

signals:
    // The selection moved to another node (the root, a class, an item or none).
    void SelectedNodeChanged(NodeKind kind, std::int32_t itemId);
    void ContextMenuRequested(const QPoint& globalPos);
    // Links of the link list, or files from elsewhere, were dropped onto an item.
    void LinksDropped(const std::vector<std::int32_t>& linkIds, std::int32_t itemId);
    void FilesDropped(const QByteArray& uriList, std::int32_t itemId);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    bool CanDragNode(const QTreeWidgetItem* node) const override;
    bool DropPlace(QTreeWidgetItem* target, QTreeWidgetItem*& parent,
                   QTreeWidgetItem*& after) const override;
    bool KeepMove() override { return Save(); }
    void AnnounceSelection() override;
    bool AcceptsData(const QMimeData* data, const QTreeWidgetItem* over,
                     Qt::DropAction& action) const override;
    void DropData(const QMimeData* data, QTreeWidgetItem* over) override;

private:
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const TreeNode& node);
    // A node's row, and a node's rows with its subtree's, in no tree yet.
    static QTreeWidgetItem* MakeItem(const TreeNode& node);
    static QTreeWidgetItem* MakeSubtree(const TreeNode& node);
    static PreparedClassTree PrepareRows(TreeTextRead read, std::string_view text);
    void ShowRows(PreparedClassTree prepared);
    void DeleteAll();
    static void SetName(QTreeWidgetItem* node, const std::string& name);
    // Names the node and stores the tree; the old name comes back when that fails.
    bool StoreName(QTreeWidgetItem* node, const std::string& name);
    // Stores the tree; false (and the user told) when it could not be stored.
    bool Save();

    CLibraryService* m_service = nullptr;
    // Made once: every node shows one of these, and making a picture from its file
    // parses the SVG anew each time.
    QIcon m_classIcon;
    QIcon m_itemIcon;
    std::int32_t m_nextItemId = 10;
    std::function<bool()> m_confirmDelete;
    bool m_renaming = false;
    bool m_skipSelection = false; // the next selection change goes unannounced
};
