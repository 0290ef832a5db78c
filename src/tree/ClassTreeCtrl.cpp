#include "tree/ClassTreeCtrl.h"

#include "links/AddLinksFlow.h"
#include "links/FolderBrowser.h"
#include "links/LinkListCtrl.h"
#include "ui/AppTitle.h"
#include "ui/CommandIds.h"
#include "ui/Pictures.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QStyledItemDelegate>

namespace {

constexpr int kKindRole = Qt::UserRole + 1;
constexpr int kItemIdRole = Qt::UserRole + 2;
constexpr int kNameRole = Qt::UserRole + 3; // the name's stored bytes
constexpr int ID_TREE_RENAME = 32844;

// Ends an in-place edit through the tree's rename rules instead of writing the text.
class RenameDelegate : public QStyledItemDelegate {
public:
    explicit RenameDelegate(CClassTreeCtrl* tree) : QStyledItemDelegate(tree), m_tree(tree) {}
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const override {
        if (const auto* line = qobject_cast<QLineEdit*>(editor)) {
            m_tree->RenameSelected(line->text());
        }
    }

private:
    CClassTreeCtrl* m_tree;
};

struct ContextEntry {
    int command;
    const char* text;
};
const ContextEntry kContextMenu[] = {
    {ID_FILE_NEW_CLASS, "New Class\tCtrl+N"},
    {ID_FILE_NEW_ITEM, "New Item\tCtrl+I"},
    {ID_EDIT_DELETE_LINK, "Delete"},
    {ID_TREE_RENAME, "Rename..."},
    {ID_FILE_ADD_FROM_FILES, "Add Link From Files...\tCtrl+F"},
    {ID_FILE_ADD_FROM_FOLDER, "Add Link From Folder...\tCtrl+L"},
    {ID_FILE_SEARCH, "Search...\tCtrl+S"},
};

} // namespace

CClassTreeCtrl::CClassTreeCtrl(QWidget* parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("ClassTree"));
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setIconSize(QSize(16, 16));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setItemDelegate(new RenameDelegate(this));
    setExpandsOnDoubleClick(true);
    m_confirmDelete = [this] {
        return QMessageBox::question(this, AppTitle(),
                                     QStringLiteral("Can not be recovered if deleted.  Delete?"),
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { OnSelectionChanged(current); });
}

void CClassTreeCtrl::SetCommandHandler(int command, std::function<void()> handler) {
    m_handlers[command] = std::move(handler);
}

NodeKind CClassTreeCtrl::KindOf(const QTreeWidgetItem* node) {
    return node == nullptr ? NodeKind::None
                           : static_cast<NodeKind>(node->data(0, kKindRole).toInt());
}

std::int32_t CClassTreeCtrl::ItemIdOf(const QTreeWidgetItem* node) {
    return node == nullptr ? 0 : node->data(0, kItemIdRole).toInt();
}

std::string CClassTreeCtrl::NameOf(const QTreeWidgetItem* node) {
    return node == nullptr ? std::string() : node->data(0, kNameRole).toByteArray().toStdString();
}

void CClassTreeCtrl::SetName(QTreeWidgetItem* node, const std::string& name) {
    // The stored bytes are kept as they are, so a name read from the file is written back
    // unchanged even where it is not valid UTF-8; the shown text is their best reading.
    node->setData(0, kNameRole, QByteArray::fromStdString(name));
    node->setText(0, QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

QTreeWidgetItem* CClassTreeCtrl::AddNode(QTreeWidgetItem* parent, const TreeNode& node) {
    auto* item = parent == nullptr ? new QTreeWidgetItem(this) : new QTreeWidgetItem(parent);
    SetName(item, node.name);
    item->setData(0, kKindRole, static_cast<int>(node.kind));
    item->setData(0, kItemIdRole, node.kind == NodeKind::Item ? node.itemId : 0);
    item->setIcon(0, pictures::Icon(node.kind == NodeKind::Item ? QStringLiteral("item")
                                                                : QStringLiteral("class")));
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (node.kind != NodeKind::Root) {
        flags |= Qt::ItemIsEditable;
    }
    item->setFlags(flags);
    for (const TreeNode& child : node.children) {
        AddNode(item, child);
    }
    return item;
}

void CClassTreeCtrl::LoadClassTree(const std::string& libraryPath) {
    const QSignalBlocker blocker(this);
    clear();
    m_nextItemId = 10;
    std::string text;
    switch (ReadClassTreeText(libraryPath, text)) {
    case TreeTextRead::Failed:
        return;
    case TreeTextRead::NoRow: {
        TreeNode root;
        root.name = "Index Directory";
        root.kind = NodeKind::Root;
        AddNode(nullptr, root);
        return;
    }
    case TreeTextRead::Ok:
        break;
    }
    const ParsedTree parsed = ParseClassTreeText(text);
    m_nextItemId = parsed.nextItemId;
    for (const TreeNode& root : parsed.roots) {
        AddNode(nullptr, root);
    }
}

TreeNode CClassTreeCtrl::ToNode(const QTreeWidgetItem* node) const {
    TreeNode out;
    out.name = NameOf(node);
    out.kind = KindOf(node);
    out.itemId = ItemIdOf(node);
    for (int i = 0; i < node->childCount(); ++i) {
        out.children.push_back(ToNode(node->child(i)));
    }
    return out;
}

std::string CClassTreeCtrl::SerializeNode(const QTreeWidgetItem* node) const {
    return node == nullptr ? std::string() : ::SerializeNode(ToNode(node));
}

void CClassTreeCtrl::SaveClassTree(const std::string& libraryPath) {
    const std::string text = SerializeNode(topLevelItem(0));
    WriteClassTreeText(libraryPath, text);
    emit ClassTreeSaved(text);
}

void CClassTreeCtrl::OnSelectionChanged(QTreeWidgetItem* current) {
    emit SelectedNodeChanged();
    if (m_linkList == nullptr || m_linkList->IsBusy() || (m_cellEditing && m_cellEditing())) {
        return;
    }
    m_linkList->ClearList();
    if (KindOf(current) == NodeKind::Item) {
        m_linkList->LoadNodeLinks(ItemIdOf(current), -1);
    }
}

void CClassTreeCtrl::SelectRoot() {
    if (topLevelItemCount() > 0) {
        setCurrentItem(topLevelItem(0));
    }
}

NodeKind CClassTreeCtrl::SelectedNodeKind() const {
    return KindOf(currentItem());
}

void CClassTreeCtrl::OnNewClass() {
    QTreeWidgetItem* parent = currentItem();
    const NodeKind kind = KindOf(parent);
    if (kind != NodeKind::Root && kind != NodeKind::Class) {
        return;
    }
    std::vector<std::string> names;
    for (int i = 0; i < parent->childCount(); ++i) {
        names.push_back(NameOf(parent->child(i)));
    }
    TreeNode node;
    node.name = NewClassName(names);
    node.kind = NodeKind::Class;
    QTreeWidgetItem* added = AddNode(parent, node);
    setCurrentItem(added);
    parent->setExpanded(true);
    Save();
}

void CClassTreeCtrl::OnNewItem() {
    QTreeWidgetItem* parent = currentItem();
    const NodeKind kind = KindOf(parent);
    if (kind != NodeKind::Root && kind != NodeKind::Class) {
        return;
    }
    m_nextItemId = static_cast<std::int32_t>(static_cast<std::uint32_t>(m_nextItemId) + 1u);
    TreeNode node;
    node.name = "New Item";
    node.kind = NodeKind::Item;
    node.itemId = m_nextItemId;
    QTreeWidgetItem* added = AddNode(parent, node);
    parent->setExpanded(true);
    setCurrentItem(added);
    Save();
}

void CClassTreeCtrl::OnRename() {
    QTreeWidgetItem* node = currentItem();
    if (node != nullptr && KindOf(node) != NodeKind::Root) {
        editItem(node, 0);
    }
}

bool CClassTreeCtrl::RenameSelected(const QString& candidate) {
    QTreeWidgetItem* node = currentItem();
    if (node == nullptr || KindOf(node) == NodeKind::Root || node->parent() == nullptr) {
        return false;
    }
    const std::string name = candidate.toStdString();
    if (!IsStorableName(name, KindOf(node))) {
        return false;
    }
    const QTreeWidgetItem* parent = node->parent();
    for (int i = 0; i < parent->childCount(); ++i) {
        const QTreeWidgetItem* sibling = parent->child(i);
        if (sibling != node && NameOf(sibling) == name) {
            return false;
        }
    }
    SetName(node, name);
    Save();
    return true;
}

bool CClassTreeCtrl::CanDeleteSelected() const {
    const QTreeWidgetItem* node = currentItem();
    const NodeKind kind = KindOf(node);
    return kind == NodeKind::Item || (kind == NodeKind::Class && node->childCount() == 0);
}

void CClassTreeCtrl::DeleteLinksBelow(const QTreeWidgetItem* node) {
    if (node->childCount() == 0) {
        if (KindOf(node) == NodeKind::Item) {
            DeleteItemLinks(m_libraryPath, ItemIdOf(node));
        }
        return;
    }
    for (int i = 0; i < node->childCount(); ++i) {
        DeleteLinksBelow(node->child(i));
    }
}

void CClassTreeCtrl::OnDelete() {
    if (!CanDeleteSelected() || !m_confirmDelete || !m_confirmDelete()) {
        return;
    }
    QTreeWidgetItem* node = currentItem();
    if (node == nullptr) {
        return;
    }
    DeleteLinksBelow(node);
    delete node; // the selection moves to a neighbour, and the link list follows it
    Save();
}

void CClassTreeCtrl::OnAddLinkFromFiles() {
    const QTreeWidgetItem* node = currentItem();
    if (KindOf(node) != NodeKind::Item) {
        return;
    }
    std::vector<std::string> files = ChooseFiles(this);
    if (files.empty()) {
        return;
    }
    ReviewAndAddFiles(this, std::move(files), m_libraryPath, ItemIdOf(node), m_useTitleName,
                      m_linkList);
}

void CClassTreeCtrl::OnAddLinkFromFolder() {
    const QTreeWidgetItem* node = currentItem();
    if (KindOf(node) != NodeKind::Item) {
        return;
    }
    const std::int32_t itemId = ItemIdOf(node);
    const std::string folder = CFolderBrowser(this, false).Browse();
    if (folder.empty()) {
        return;
    }
    std::vector<std::string> files;
    if (!CollectFilesWithProgress(this, folder, files)) {
        return; // cancelled: nothing is added
    }
    ReviewAndAddFiles(this, std::move(files), m_libraryPath, itemId, m_useTitleName, m_linkList);
}

bool CClassTreeCtrl::IsCommandEnabled(int command) const {
    const NodeKind k = SelectedNodeKind();
    switch (command) {
    case ID_FILE_NEW_CLASS:
    case ID_FILE_NEW_ITEM:
        return k == NodeKind::Root || k == NodeKind::Class;
    case ID_EDIT_DELETE_LINK:
        return CanDeleteSelected();
    case ID_TREE_RENAME:
        return k == NodeKind::Class || k == NodeKind::Item;
    case ID_FILE_ADD_FROM_FILES:
    case ID_FILE_ADD_FROM_FOLDER:
        return k == NodeKind::Item;
    case ID_FILE_SEARCH:
        return true;
    default:
        return false;
    }
}

QMenu* CClassTreeCtrl::BuildContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    const std::map<int, std::function<void()>> own = {
        {ID_FILE_NEW_CLASS, [this] { OnNewClass(); }},
        {ID_FILE_NEW_ITEM, [this] { OnNewItem(); }},
        {ID_EDIT_DELETE_LINK, [this] { OnDelete(); }},
        {ID_TREE_RENAME, [this] { OnRename(); }},
        {ID_FILE_ADD_FROM_FILES, [this] { OnAddLinkFromFiles(); }},
        {ID_FILE_ADD_FROM_FOLDER, [this] { OnAddLinkFromFolder(); }},
    };
    for (const ContextEntry& e : kContextMenu) {
        QAction* action = menu->addAction(QString::fromLatin1(e.text));
        action->setData(e.command);
        std::function<void()> handler;
        if (const auto it = own.find(e.command); it != own.end()) {
            handler = it->second;
        } else if (const auto other = m_handlers.find(e.command); other != m_handlers.end()) {
            handler = other->second;
        }
        action->setEnabled(handler && IsCommandEnabled(e.command));
        if (handler) {
            connect(action, &QAction::triggered, this, handler);
        }
    }
    return menu;
}

void CClassTreeCtrl::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = BuildContextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void CClassTreeCtrl::mousePressEvent(QMouseEvent* event) {
    // A right click does not select: the menu acts on the node already selected.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void CClassTreeCtrl::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier &&
        state() != QAbstractItemView::EditingState && CanDeleteSelected()) {
        OnDelete();
    }
    QTreeWidget::keyPressEvent(event);
}
