#pragma once

#include <QWidget>

class CClassTreeCtrl;
class QToolButton;

// The "Directory" page: the Move Up and Move Down buttons above the class tree.
class CDirectoryPage : public QWidget {
    Q_OBJECT
public:
    explicit CDirectoryPage(QWidget* parent = nullptr);
    CClassTreeCtrl* Tree() const { return m_tree; }
    QToolButton* MoveUpButton() const { return m_up; }
    QToolButton* MoveDownButton() const { return m_down; }

private:
    CClassTreeCtrl* m_tree;
    QToolButton* m_up;
    QToolButton* m_down;
};
