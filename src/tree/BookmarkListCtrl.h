#pragma once

#include <QTreeWidget>

#include <string>

// The bookmarks of the library on the "Bookmark" page: the title, and two hidden columns
// with the link's id and its item's id; each row carries the bookmark's id.
class CBookmarkListCtrl : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int kBookmarkIdRole = Qt::UserRole + 1;

    explicit CBookmarkListCtrl(QWidget* parent = nullptr);
    // Every bookmark of the library file, in the order the table gives them. A file or
    // table that cannot be opened leaves the list empty.
    void LoadBookmarks(const std::string& libraryPath);

protected:
    void resizeEvent(QResizeEvent* event) override;
};
