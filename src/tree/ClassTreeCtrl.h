#pragma once

#include <QTreeWidget>

#include <string>

// Kinds of class tree nodes, told by their picture: 0 root, 1 class, 2 item.
enum class NodeKind { None = -1, Root = 0, Class = 1, Item = 2 };

// The tree of classes and items on the "Directory" page.
class CClassTreeCtrl : public QTreeWidget {
    Q_OBJECT
public:
    explicit CClassTreeCtrl(QWidget* parent = nullptr);

    // Fills the tree from a library file. An empty library shows the root alone.
    void LoadClassTree(const std::string& libraryPath);
    void SelectRoot();
    NodeKind SelectedNodeKind() const;

signals:
    void SelectedNodeChanged();
};
