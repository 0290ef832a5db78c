#include "tree/BookmarkListCtrl.h"

#include "ui/GridLines.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>

#include <algorithm>
#include <cstdlib>

CBookmarkListCtrl::CBookmarkListCtrl(QWidget* parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("BookmarkList"));
    setAccessibleName(QStringLiteral("Bookmarks"));
    setColumnCount(3);
    setHeaderLabels({QStringLiteral("Title"), QString(), QString()});
    setRootIsDecorated(false);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformRowHeights(true);
    header()->setStretchLastSection(false);
    for (int i = 0; i < 3; ++i) {
        setColumnWidth(i, 50);
    }
    // The id columns are data, not something to read: they cannot be dragged open.
    header()->setSectionResizeMode(kLinkIdColumn, QHeaderView::Fixed);
    header()->setSectionResizeMode(kItemIdColumn, QHeaderView::Fixed);
    headerItem()->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
    ShowGridLines(this);
}

QTreeWidgetItem* CBookmarkListCtrl::MakeRow(const BookRecord& r) {
    QString title = QString::fromStdString(r.chTitle);
    while (title.endsWith(u' ')) {
        title.chop(1);
    }
    auto* row = new QTreeWidgetItem(
        QStringList{title, QString::number(r.nDataId), QString::number(r.nClassId)});
    row->setData(0, kBookmarkIdRole, r.nId);
    return row;
}

void CBookmarkListCtrl::ShowBookmarks(const std::vector<BookRecord>& bookmarks) {
    clear();
    QList<QTreeWidgetItem*> rows;
    for (const BookRecord& r : bookmarks) {
        rows.append(MakeRow(r));
    }
    addTopLevelItems(rows);
}

void CBookmarkListCtrl::AppendBookmark(const BookRecord& bookmark) {
    addTopLevelItem(MakeRow(bookmark));
}

void CBookmarkListCtrl::RemoveRow(int row) {
    delete takeTopLevelItem(row);
}

int CBookmarkListCtrl::SelectedCount() const {
    return static_cast<int>(selectionModel()->selectedRows().size());
}

int CBookmarkListCtrl::FirstSelectedRow() const {
    int first = -1;
    for (const QModelIndex& index : selectionModel()->selectedRows()) {
        if (first < 0 || index.row() < first) {
            first = index.row();
        }
    }
    return first;
}

std::int32_t CBookmarkListCtrl::BookmarkIdOf(int row) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    return item == nullptr ? -1 : item->data(0, kBookmarkIdRole).toInt();
}

CBookmarkListCtrl::Target CBookmarkListCtrl::TargetOf(int row) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    if (item == nullptr) {
        return {};
    }
    // The texts are the source of truth; read as leading digits, like the ids were written.
    const auto number = [item](int column) {
        return static_cast<std::int32_t>(std::atoi(item->text(column).toUtf8().constData()));
    };
    return {number(kItemIdColumn), number(kLinkIdColumn)};
}

void CBookmarkListCtrl::resizeEvent(QResizeEvent* event) {
    QTreeWidget::resizeEvent(event);
    setColumnWidth(0, std::max(0, viewport()->width() - 18));
    setColumnWidth(kLinkIdColumn, 0);
    setColumnWidth(kItemIdColumn, 0);
}

void CBookmarkListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    // The press before it has already set the selection: a click on empty space clears it.
    QTreeWidget::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const Target target = TargetOf(FirstSelectedRow());
    emit JumpRequested(target.itemId, target.linkId);
}

void CBookmarkListCtrl::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
        FirstSelectedRow() >= 0) {
        const Target target = TargetOf(FirstSelectedRow());
        emit JumpRequested(target.itemId, target.linkId);
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void CBookmarkListCtrl::contextMenuEvent(QContextMenuEvent* event) {
    emit ContextMenuRequested(event->globalPos());
    event->accept();
}
