#pragma once

#include "store/Records.h"

#include <QTreeWidget>

#include <vector>

// The bookmarks of the library on the "Bookmark" page: the title, and two hidden columns
// with the link's id and its item's id; each row carries the bookmark's id.
class CBookmarkListCtrl : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int kBookmarkIdRole = Qt::UserRole + 1;

    explicit CBookmarkListCtrl(QWidget* parent = nullptr);
    // Shows the bookmarks, in the order given (the table's).
    void ShowBookmarks(const std::vector<BookRecord>& bookmarks);

protected:
    void resizeEvent(QResizeEvent* event) override;
};
