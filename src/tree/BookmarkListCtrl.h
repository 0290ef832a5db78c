#pragma once

#include "store/Records.h"

#include <QTreeWidget>

#include <cstdint>
#include <vector>

// The bookmarks of the library on the "Bookmark" page: the title, and two hidden columns
// with the link's id and its item's id; each row carries the bookmark's id. The hidden
// columns are what a jump reads, the row's id is what a delete reads. It renders rows and
// reports what the user does; the controller does the work.
class CBookmarkListCtrl : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int kBookmarkIdRole = Qt::UserRole + 1;
    static constexpr int kLinkIdColumn = 1;
    static constexpr int kItemIdColumn = 2;

    explicit CBookmarkListCtrl(QWidget* parent = nullptr);
    // Shows the bookmarks, in the order given (the table's).
    void ShowBookmarks(const std::vector<BookRecord>& bookmarks);
    // Adds one bookmark at the end, shown as a loaded one is.
    void AppendBookmark(const BookRecord& bookmark);
    void RemoveRow(int row);

    int RowCount() const { return topLevelItemCount(); }
    int SelectedCount() const;
    int FirstSelectedRow() const; // -1 when none
    // The bookmark id a row carries.
    std::int32_t BookmarkIdOf(int row) const;

    // Where a jump from a row goes, read from its hidden columns as numbers (text that is no
    // number reads as 0). No row (-1) gives item 0 and link 0.
    struct Target {
        std::int32_t itemId = 0;
        std::int32_t linkId = 0;
    };
    Target TargetOf(int row) const;

signals:
    // A double click, or Enter with a row selected: jump to the first selected bookmark (the
    // target of no row when none is selected, as after a double click on empty space).
    void JumpRequested(std::int32_t itemId, std::int32_t linkId);
    void ContextMenuRequested(const QPoint& globalPos);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    static QTreeWidgetItem* MakeRow(const BookRecord& bookmark);
};
