#pragma once

#include <QTreeView>

// The list of the links of one item, filling the main view.
class CLinkListCtrl : public QTreeView {
    Q_OBJECT
public:
    explicit CLinkListCtrl(QWidget* parent = nullptr);
};
