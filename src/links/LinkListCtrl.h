#pragma once

#include <QTreeView>

#include <functional>
#include <map>
#include <string>
#include <vector>

class CLinkListModel;
class QUrl;

// The file URL of a stored path, byte for byte: a name that is not valid UTF-8 still names
// its file (as "%FF" and the like), where a text conversion would not.
QUrl FileUrlOfPath(const std::string& path);
struct FileInfoRecord;
class QMenu;

// The list of the links of one item (or of search results), filling the main view.
// Columns: type picture, Title, Size, Modified, Author, Directory (the full path), Key Words.
class CLinkListCtrl : public QTreeView {
    Q_OBJECT
public:
    explicit CLinkListCtrl(QWidget* parent = nullptr);

    void SetLibraryPath(std::string path) { m_libraryPath = std::move(path); }
    // Whether the class tree's current node is an item (asked by the enabling rules).
    void SetItemSelectedQuery(std::function<bool()> query) { m_isItemSelected = std::move(query); }
    // The work behind a command of the list's context menu; without one it stays disabled.
    void SetCommandHandler(int command, std::function<void()> handler);

    // Shows the links of an item in their stored order and selects the link nIdToSelect,
    // or the first row (-1: no particular link). Does nothing while the list is busy.
    void LoadNodeLinks(std::int32_t itemId, std::int32_t nIdToSelect);
    void AppendLinkRow(const FileInfoRecord& record, int position);
    void RefreshLinkRow(const FileInfoRecord& record, int position);
    // Appends many rows at once, at the end of the list.
    void AppendLinkRows(const std::vector<FileInfoRecord>& records);
    // Empties the list and its row table.
    void ClearList();

    bool IsBusy() const { return m_busy; }
    void SetBusy(bool busy) { m_busy = busy; }
    bool IsCutPending() const { return m_cutPending; }
    bool IsEditMode() const { return m_editMode; }

    int SelectedCount() const;
    int FirstSelectedRow() const;          // -1 when none
    std::vector<int> SelectedRows() const; // ascending
    int RowCount() const;

    // The enabling rule of a link command, from the main menu or from this list's menu.
    bool IsCommandEnabled(int command, bool fromContextMenu) const;
    // The context menu as it would be shown now.
    QMenu* BuildContextMenu(QWidget* parent);

    // A click on a column header: sort by it in the list's one direction, then flip it.
    void SortByColumn(int column);
    bool SortAscending() const { return m_ascending; }

    CLinkListModel* Model() const { return m_model; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void OpenRow(const QModelIndex& index);

    CLinkListModel* m_model;
    std::string m_libraryPath;
    std::function<bool()> m_isItemSelected;
    std::map<int, std::function<void()>> m_handlers;
    bool m_busy = false;
    bool m_cutPending = false;
    bool m_editMode = false;
    bool m_ascending = true;
};
