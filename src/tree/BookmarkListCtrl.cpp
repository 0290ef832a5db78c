#include "tree/BookmarkListCtrl.h"

#include "store/QuerySets.h"

#include <QHeaderView>
#include <QResizeEvent>

CBookmarkListCtrl::CBookmarkListCtrl(QWidget* parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("BookmarkList"));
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

void CBookmarkListCtrl::LoadBookmarks(const std::string& libraryPath) {
    clear();
    CBookSet set;
    set.SetLibraryPath(libraryPath);
    if (set.OpenLibrary() < 0 || set.OpenRows() != kStatusOk) {
        return;
    }
    QList<QTreeWidgetItem*> rows;
    while (set.MoveNext() == kStatusOk) {
        const BookRecord& r = set.m_record;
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
