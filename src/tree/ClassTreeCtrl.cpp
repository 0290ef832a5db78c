#include "tree/ClassTreeCtrl.h"

#include "ui/Pictures.h"

#include <QHeaderView>

namespace {
constexpr int kKindRole = Qt::UserRole + 1;
}

CClassTreeCtrl::CClassTreeCtrl(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setIconSize(QSize(16, 16));
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QTreeWidget::currentItemChanged, this, [this] { emit SelectedNodeChanged(); });
}

void CClassTreeCtrl::LoadClassTree(const std::string& libraryPath) {
    Q_UNUSED(libraryPath);
    clear();
    // Until the class tree text is read from the library, the tree shows what an empty
    // library shows: the root alone.
    auto* root = new QTreeWidgetItem(this, QStringList(QStringLiteral("Index Directory")));
    root->setIcon(0, pictures::Icon(QStringLiteral("class")));
    root->setData(0, kKindRole, static_cast<int>(NodeKind::Root));
}

void CClassTreeCtrl::SelectRoot() {
    if (topLevelItemCount() > 0) {
        setCurrentItem(topLevelItem(0));
    }
}

NodeKind CClassTreeCtrl::SelectedNodeKind() const {
    const QTreeWidgetItem* item = currentItem();
    if (item == nullptr || !item->isSelected()) {
        return NodeKind::None;
    }
    return static_cast<NodeKind>(item->data(0, kKindRole).toInt());
}
