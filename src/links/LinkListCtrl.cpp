#include "links/LinkListCtrl.h"

CLinkListCtrl::CLinkListCtrl(QWidget* parent) : QTreeView(parent) {
    setObjectName(QStringLiteral("LinkList"));
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
}
