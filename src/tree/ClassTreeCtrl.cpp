#include "tree/ClassTreeCtrl.h"

#include "library/LibraryService.h"
#include "links/DropData.h"
#include "ui/AppTitle.h"
#include "ui/FailureReport.h"
#include "ui/Pictures.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>
#include <QTimer>

#include <charconv>

namespace {

constexpr int kKindRole = Qt::UserRole + 1;
constexpr int kItemIdRole = Qt::UserRole + 2;
constexpr int kNameRole = Qt::UserRole + 3; // the name's stored bytes
constexpr int kNodeType = QTreeWidgetItem::UserType + 1;

// A node's row. Its kind, id and stored name are members that data() hands out under their
// roles, rather than values set one by one: a tree of ten thousand nodes is made at every
// start, and setting each value costs a variant and a search of the row's values. The
// picture is the tree's own, so that a row can be made away from the tree, on another
// thread. The shown text is set as on any row.
class NodeItem : public QTreeWidgetItem {
public:
    NodeItem(NodeKind kind, std::int32_t itemId)
        : QTreeWidgetItem(kNodeType), m_kind(kind), m_itemId(itemId) {}

    QVariant data(int column, int role) const override {
        if (column == 0) {
            switch (role) {
            case Qt::DecorationRole:
                if (const auto* tree = qobject_cast<const CClassTreeCtrl*>(treeWidget())) {
                    return tree->NodeIcon(m_kind);
                }
                return {};
            case kKindRole:
                return static_cast<int>(m_kind);
            case kItemIdRole:
                return m_itemId;
            case kNameRole:
                return m_name;
            default:
                break;
            }
        }
        return QTreeWidgetItem::data(column, role);
    }

    NodeKind Kind() const { return m_kind; }
    std::int32_t ItemId() const { return m_itemId; }
    const QByteArray& Name() const { return m_name; }
    void SetStoredName(QByteArray name) { m_name = std::move(name); }

private:
    NodeKind m_kind;
    std::int32_t m_itemId;
    QByteArray m_name;
};

const NodeItem* AsNode(const QTreeWidgetItem* item) {
    return item != nullptr && item->type() == kNodeType ? static_cast<const NodeItem*>(item)
                                                        : nullptr;
}

// Ends an in-place edit through the tree's rename rules instead of writing the text.
class RenameDelegate : public QStyledItemDelegate {
public:
    explicit RenameDelegate(CClassTreeCtrl* tree) : QStyledItemDelegate(tree), m_tree(tree) {}
    // The edit ends on the node it was opened on, whichever node is current by then (a
    // New Item from the menu moves the selection before the editor commits).
    void setModelData(QWidget* editor, QAbstractItemModel*,
                      const QModelIndex& index) const override {
        if (const auto* line = qobject_cast<QLineEdit*>(editor)) {
            m_tree->RenameNode(m_tree->itemFromIndex(index), line->text());
        }
    }

private:
    CClassTreeCtrl* m_tree;
};

} // namespace

CClassTreeCtrl::CClassTreeCtrl(QWidget* parent)
    : CDragTreeCtrl(parent), m_classIcon(pictures::Icon(QStringLiteral("class"))),
      m_itemIcon(pictures::Icon(QStringLiteral("item"))) {
    setObjectName(QStringLiteral("ClassTree"));
    setAccessibleName(QStringLiteral("Class tree"));
    setColumnCount(1);
    // Hidden, but named: a screen reader announces the column by it.
    setHeaderLabel(QStringLiteral("Classes and items"));
    setHeaderHidden(true);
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
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        if (m_skipSelection) {
            m_skipSelection = false;
            return;
        }
        emit SelectedNodeChanged(KindOf(current), ItemIdOf(current));
    });
}

CClassTreeCtrl::~CClassTreeCtrl() {
    blockSignals(true);
    DeleteAll();
}

NodeKind CClassTreeCtrl::KindOf(const QTreeWidgetItem* node) {
    if (const NodeItem* own = AsNode(node)) {
        return own->Kind();
    }
    return node == nullptr ? NodeKind::None
                           : static_cast<NodeKind>(node->data(0, kKindRole).toInt());
}

std::int32_t CClassTreeCtrl::ItemIdOf(const QTreeWidgetItem* node) {
    if (const NodeItem* own = AsNode(node)) {
        return own->ItemId();
    }
    return node == nullptr ? 0 : node->data(0, kItemIdRole).toInt();
}

std::string CClassTreeCtrl::NameOf(const QTreeWidgetItem* node) {
    return node == nullptr ? std::string() : node->data(0, kNameRole).toByteArray().toStdString();
}

void CClassTreeCtrl::SetName(QTreeWidgetItem* node, const std::string& name) {
    // The stored bytes are kept as they are, so a name read from the file is written back
    // unchanged even where it is not valid UTF-8; the shown text is their best reading.
    if (node->type() == kNodeType) {
        static_cast<NodeItem*>(node)->SetStoredName(QByteArray::fromStdString(name));
    } else {
        node->setData(0, kNameRole, QByteArray::fromStdString(name));
    }
    node->setText(0, QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

const QIcon& CClassTreeCtrl::NodeIcon(NodeKind kind) const {
    return kind == NodeKind::Item ? m_itemIcon : m_classIcon;
}

QTreeWidgetItem* CClassTreeCtrl::MakeItem(const TreeNode& node) {
    auto* item = new NodeItem(node.kind, node.kind == NodeKind::Item ? node.itemId : 0);
    SetName(item, node.name);
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (node.kind != NodeKind::Root) {
        flags |= Qt::ItemIsEditable;
    }
    item->setFlags(flags);
    return item;
}

// The walks over the tree keep their own stacks: a damaged or odd library may nest
// classes tens of thousands of levels deep, more than the call stack holds.
QTreeWidgetItem* CClassTreeCtrl::MakeSubtree(const TreeNode& node) {
    QTreeWidgetItem* top = MakeItem(node);
    std::vector<std::pair<const TreeNode*, QTreeWidgetItem*>> pending{{&node, top}};
    while (!pending.empty()) {
        const auto [source, item] = pending.back();
        pending.pop_back();
        QList<QTreeWidgetItem*> children;
        children.reserve(static_cast<qsizetype>(source->children.size()));
        for (const TreeNode& child : source->children) {
            children.append(MakeItem(child));
            if (!child.children.empty()) {
                pending.emplace_back(&child, children.back());
            }
        }
        item->addChildren(children);
    }
    return top;
}

QTreeWidgetItem* CClassTreeCtrl::AddNode(QTreeWidgetItem* parent, const TreeNode& node) {
    // The subtree is made apart from the tree and joins it in one insertion: every row
    // added to the tree, and every value set on a row in it, is announced to the view, and
    // for ten thousand nodes that announcing costs far more than making them.
    QTreeWidgetItem* top = MakeSubtree(node);
    if (parent == nullptr) {
        addTopLevelItem(top);
    } else {
        parent->addChild(top);
    }
    return top;
}

void CClassTreeCtrl::DeleteAll() {
    // Qt deletes an item's children from its own destructor, one call level per tree
    // level; deleting every item after its children, from the bottom up, keeps that flat.
    while (topLevelItemCount() > 0) {
        QTreeWidgetItem* top = takeTopLevelItem(topLevelItemCount() - 1);
        std::vector<QTreeWidgetItem*> order{top}; // parents before their children
        for (std::size_t i = 0; i < order.size(); ++i) {
            for (int c = 0; c < order[i]->childCount(); ++c) {
                order.push_back(order[i]->child(c));
            }
        }
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            delete *it;
        }
    }
}

PreparedClassTree CClassTreeCtrl::PrepareRows(TreeTextRead read, std::string_view text) {
    PreparedClassTree prepared;
    prepared.read = read;
    switch (read) {
    case TreeTextRead::Failed:
        break;
    case TreeTextRead::NoRow: {
        TreeNode root;
        root.name = "Index Directory";
        root.kind = NodeKind::Root;
        prepared.roots.emplace_back(MakeSubtree(root));
        break;
    }
    case TreeTextRead::Ok: {
        const ParsedTree parsed = ParseClassTreeText(text);
        prepared.nextItemId = parsed.nextItemId;
        for (const TreeNode& root : parsed.roots) {
            prepared.roots.emplace_back(MakeSubtree(root));
        }
        break;
    }
    }
    return prepared;
}

PreparedClassTree CClassTreeCtrl::PrepareClassTree(const std::string& libraryPath) {
    std::string text;
    const TreeTextRead read = ReadClassTreeText(libraryPath, text);
    return PrepareRows(read, text);
}

void CClassTreeCtrl::LoadClassTree() {
    std::string text;
    const TreeTextRead read =
        m_service != nullptr ? m_service->ReadClassTree(text) : TreeTextRead::Failed;
    ShowRows(PrepareRows(read, text));
}

void CClassTreeCtrl::LoadClassTree(PreparedClassTree prepared) {
    if (prepared.read == TreeTextRead::Failed) {
        // Read again here, so that the failure is logged as at any load.
        LoadClassTree();
        return;
    }
    ShowRows(std::move(prepared));
}

void CClassTreeCtrl::ShowRows(PreparedClassTree prepared) {
    const QSignalBlocker blocker(this);
    DeleteAll();
    m_nextItemId = prepared.nextItemId;
    for (std::unique_ptr<QTreeWidgetItem>& root : prepared.roots) {
        addTopLevelItem(root.release());
    }
}

std::string CClassTreeCtrl::SerializeNode(const QTreeWidgetItem* node,
                                          const QTreeWidgetItem* leaveOut) const {
    // The text is written straight from the rows, as ::SerializeNode writes a TreeNode:
    // the node given opens as a class does whatever it is.
    std::string out;
    if (node == nullptr) {
        return out;
    }
    const auto appendName = [&out](const QTreeWidgetItem* from) {
        const NodeItem* own = AsNode(from);
        const QByteArray name =
            own != nullptr ? own->Name() : from->data(0, kNameRole).toByteArray();
        out.append(name.constData(), static_cast<std::size_t>(name.size()));
        out += "\r\n";
    };
    struct Open {
        const QTreeWidgetItem* node;
        int next;
    };
    std::vector<Open> open{{node, 0}};
    out += '(';
    appendName(node);
    while (!open.empty()) {
        Open& top = open.back();
        if (top.next == top.node->childCount()) {
            out += ")\r\n";
            open.pop_back();
            continue;
        }
        const QTreeWidgetItem* child = top.node->child(top.next++);
        if (child == leaveOut) {
            continue;
        }
        if (KindOf(child) == NodeKind::Item) {
            appendName(child);
            char digits[16];
            const auto end = std::to_chars(digits, digits + sizeof digits, ItemIdOf(child)).ptr;
            out.append(digits, end);
            out += "\r\n";
        } else {
            out += '(';
            appendName(child);
            open.push_back({child, 0});
        }
    }
    return out;
}

bool CClassTreeCtrl::Save() {
    if (m_service == nullptr) {
        return false;
    }
    const Outcome outcome = m_service->SaveClassTree(SerializeNode(topLevelItem(0)));
    if (!outcome.Ok()) {
        ShowFailure(this, QStringLiteral("The class tree could not be saved."), outcome.message);
    }
    return outcome.Ok();
}

void CClassTreeCtrl::SelectRoot() {
    if (topLevelItemCount() > 0) {
        setCurrentItem(topLevelItem(0));
    }
}

NodeKind CClassTreeCtrl::SelectedNodeKind() const {
    return KindOf(currentItem());
}

std::int32_t CClassTreeCtrl::SelectedItemId() const {
    return SelectedNodeKind() == NodeKind::Item ? ItemIdOf(currentItem()) : 0;
}

bool CClassTreeCtrl::CanMakeChild() const {
    const NodeKind kind = SelectedNodeKind();
    return kind == NodeKind::Root || kind == NodeKind::Class;
}

bool CClassTreeCtrl::CanRenameSelected() const {
    const NodeKind kind = SelectedNodeKind();
    return kind == NodeKind::Class || kind == NodeKind::Item;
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
    if (!Save()) {
        delete added;
        setCurrentItem(parent);
    }
}

void CClassTreeCtrl::OnNewItem() {
    QTreeWidgetItem* parent = currentItem();
    const NodeKind kind = KindOf(parent);
    if (kind != NodeKind::Root && kind != NodeKind::Class) {
        return;
    }
    const std::int32_t before = m_nextItemId;
    m_nextItemId = static_cast<std::int32_t>(static_cast<std::uint32_t>(m_nextItemId) + 1u);
    TreeNode node;
    node.name = "New Item";
    node.kind = NodeKind::Item;
    node.itemId = m_nextItemId;
    QTreeWidgetItem* added = AddNode(parent, node);
    parent->setExpanded(true);
    setCurrentItem(added);
    if (!Save()) {
        delete added;
        m_nextItemId = before;
        setCurrentItem(parent);
    }
}

void CClassTreeCtrl::OnRename() {
    QTreeWidgetItem* node = currentItem();
    if (node != nullptr && KindOf(node) != NodeKind::Root) {
        editItem(node, 0);
    }
}

bool CClassTreeCtrl::RenameSelected(const QString& candidate) {
    return RenameNode(currentItem(), candidate);
}

bool CClassTreeCtrl::RenameNode(QTreeWidgetItem* node, const QString& candidate) {
    // A failure's message box takes the focus from the editor, whose commit would bring
    // the same rename here again.
    if (m_renaming) {
        return false;
    }
    const QScopedValueRollback<bool> busy(m_renaming, true);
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
    return StoreName(node, name);
}

bool CClassTreeCtrl::NameSelected(const std::string& name) {
    QTreeWidgetItem* node = currentItem();
    if (node == nullptr || KindOf(node) == NodeKind::Root || !IsStorableName(name, KindOf(node))) {
        return false;
    }
    return StoreName(node, name);
}

bool CClassTreeCtrl::StoreName(QTreeWidgetItem* node, const std::string& name) {
    const std::string before = NameOf(node);
    SetName(node, name);
    if (!Save()) {
        SetName(node, before);
        return false;
    }
    return true;
}

bool CClassTreeCtrl::CanDeleteSelected() const {
    const QTreeWidgetItem* node = currentItem();
    const NodeKind kind = KindOf(node);
    return kind == NodeKind::Item || (kind == NodeKind::Class && node->childCount() == 0);
}

namespace {

void CollectItemIds(const QTreeWidgetItem* node, std::vector<std::int32_t>& ids) {
    if (CClassTreeCtrl::KindOf(node) == NodeKind::Item) {
        ids.push_back(CClassTreeCtrl::ItemIdOf(node));
    }
    for (int i = 0; i < node->childCount(); ++i) {
        CollectItemIds(node->child(i), ids);
    }
}

} // namespace

void CClassTreeCtrl::OnDelete() {
    if (!CanDeleteSelected() || !m_confirmDelete || !m_confirmDelete()) {
        return;
    }
    QTreeWidgetItem* node = currentItem();
    if (node == nullptr || m_service == nullptr) {
        return;
    }
    // The links and the tree text that no longer holds the node go in one transaction; the
    // node leaves the window only once both are stored.
    std::vector<std::int32_t> ids;
    CollectItemIds(node, ids);
    const std::string text = SerializeNode(topLevelItem(0), node);
    const Outcome outcome = m_service->DeleteNodes(ids, text);
    if (!outcome.Ok()) {
        ShowFailure(this, QStringLiteral("The node could not be deleted."), outcome.message);
        return;
    }
    delete node; // the selection moves to a neighbour, and the link list follows it
}

void CClassTreeCtrl::contextMenuEvent(QContextMenuEvent* event) {
    emit ContextMenuRequested(event->globalPos());
}

void CClassTreeCtrl::mousePressEvent(QMouseEvent* event) {
    // A right click does not select: the menu acts on the node already selected.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    CDragTreeCtrl::mousePressEvent(event);
}

void CClassTreeCtrl::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier &&
        state() != QAbstractItemView::EditingState && CanDeleteSelected()) {
        OnDelete();
    }
    CDragTreeCtrl::keyPressEvent(event);
}

void CClassTreeCtrl::AnnounceSelection() {
    emit SelectedNodeChanged(SelectedNodeKind(), ItemIdOf(currentItem()));
}

bool CClassTreeCtrl::CanDragNode(const QTreeWidgetItem* node) const {
    return node != nullptr && node->parent() != nullptr && KindOf(node) != NodeKind::Root;
}

bool CClassTreeCtrl::DropPlace(QTreeWidgetItem* target, QTreeWidgetItem*& parent,
                               QTreeWidgetItem*& after) const {
    switch (KindOf(target)) {
    case NodeKind::Item: // right after the item, among its siblings
        parent = target->parent();
        after = target;
        return parent != nullptr;
    case NodeKind::Root:
    case NodeKind::Class: // the last child
        parent = target;
        after = nullptr;
        return true;
    case NodeKind::None:
        break;
    }
    return false;
}

void CClassTreeCtrl::OnMoveUp() {
    QTreeWidgetItem* node = currentItem();
    QTreeWidgetItem* parent = node != nullptr ? node->parent() : nullptr;
    if (parent == nullptr || KindOf(node) == NodeKind::Root) {
        return;
    }
    const int at = parent->indexOfChild(node);
    if (at <= 0) {
        return;
    }
    // The sibling above goes below; the selected node keeps its selection and its links.
    QTreeWidgetItem* above = parent->child(at - 1);
    MoveSubtreeTo(above, parent, at);
    if (!Save()) {
        MoveSubtreeTo(above, parent, at - 1);
    }
}

void CClassTreeCtrl::OnMoveDown() {
    QTreeWidgetItem* node = currentItem();
    QTreeWidgetItem* parent = node != nullptr ? node->parent() : nullptr;
    if (parent == nullptr || KindOf(node) == NodeKind::Root) {
        return;
    }
    const int at = parent->indexOfChild(node);
    if (at + 1 >= parent->childCount()) {
        return;
    }
    // Taking the node out moves the selection to a neighbour for a moment; that change goes
    // unannounced, and selecting the node again loads its links.
    m_skipSelection = true;
    MoveSubtreeTo(node, parent, at + 1);
    m_skipSelection = false;
    setCurrentItem(node);
    if (!Save()) {
        m_skipSelection = true;
        MoveSubtreeTo(node, parent, at);
        m_skipSelection = false;
        setCurrentItem(node);
    }
}

bool CClassTreeCtrl::AcceptsData(const QMimeData* data, const QTreeWidgetItem* over,
                                 Qt::DropAction& action) const {
    if (over != nullptr && KindOf(over) != NodeKind::Item) {
        return false;
    }
    if (LinkIdsOfDrag(data)) {
        action = Qt::MoveAction; // a link belongs to one item: even with Ctrl it moves
        return true;
    }
    if (data != nullptr && data->hasFormat(QString::fromLatin1(kUriListFormat))) {
        action = Qt::CopyAction; // the files stay where they are
        return true;
    }
    return false;
}

void CClassTreeCtrl::DropData(const QMimeData* data, QTreeWidgetItem* over) {
    const std::int32_t itemId = ItemIdOf(over);
    // Handled once the drop is over, so that the program the data came from is not kept
    // waiting by the work or a dialog that follows.
    if (std::optional<std::vector<std::int32_t>> ids = LinkIdsOfDrag(data)) {
        QTimer::singleShot(
            0, this, [this, ids = std::move(*ids), itemId] { emit LinksDropped(ids, itemId); });
    } else if (data->hasFormat(QString::fromLatin1(kUriListFormat))) {
        QTimer::singleShot(0, this,
                           [this, list = data->data(QString::fromLatin1(kUriListFormat)), itemId] {
                               emit FilesDropped(list, itemId);
                           });
    }
}
