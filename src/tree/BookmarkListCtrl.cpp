#include "tree/BookmarkListCtrl.h"

#include <QHeaderView>
#include <QResizeEvent>

CBookmarkListCtrl::CBookmarkListCtrl(QWidget* parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("BookmarkList"));
    setAccessibleName(QStringLiteral("Bookmarks"));
    setColumnCount(3);
    setHeaderLabels({QStringLiteral("Title"), QString(), QString()});
    setRootIsDecorated(false);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setUniformRowHeights(true);
    header()->setStretchLastSection(false);
    for (int i = 0; i < 3; ++i) {
        setColumnWidth(i, 50);
    }
    headerItem()->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
}

void CBookmarkListCtrl::ShowBookmarks(const std::vector<BookRecord>& bookmarks) {
    clear();
    QList<QTreeWidgetItem*> rows;
    for (const BookRecord& r : bookmarks) {
        QString title = QString::fromStdString(r.chTitle);
        while (title.endsWith(u' ')) {
            title.chop(1);
        }
        auto* row = new QTreeWidgetItem(
            QStringList{title, QString::number(r.nDataId), QString::number(r.nClassId)});
        row->setData(0, kBookmarkIdRole, r.nId);
        rows.append(row);
    }
    addTopLevelItems(rows);
}

void CBookmarkListCtrl::resizeEvent(QResizeEvent* event) {
    QTreeWidget::resizeEvent(event);
    setColumnWidth(0, std::max(0, viewport()->width() - 18));
    setColumnWidth(1, 0);
    setColumnWidth(2, 0);
}
