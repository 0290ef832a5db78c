#pragma once

#include "links/LinkCommandRules.h"
#include "store/Outcome.h"

#include "links/CellEditListCtrl.h"

#include "store/Records.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CBackgroundLinkRead;
struct LinkPage;
class CLibraryService;
class CLinkListModel;
class QUrl;

// The list of the links of one item (or of search results), filling the main view.
// Columns: type picture, Title, Size, Modified, Author, Directory (the full path), Key Words.
// It renders rows and reports what the user does; the links come from the library service.
class CLinkListCtrl : public CCellEditListCtrl {
    Q_OBJECT
public:
    explicit CLinkListCtrl(QWidget* parent = nullptr);
    ~CLinkListCtrl() override;

    void SetService(CLibraryService* service) { m_service = service; }

    // Shows the links of an item in their stored order and selects the link nIdToSelect,
    // or the first row (-1: no particular link). Does nothing while the list is busy.
    // A library that cannot be read leaves the list empty; the outcome says why.
    // The first page of rows is there on return; an item with more goes on loading (IsLoading):
    // the rest is read in the background and listed page by page between events, unless
    // nIdToSelect is not on the first page.
    Outcome LoadNodeLinks(std::int32_t itemId, std::int32_t nIdToSelect);
    // Whether rows of the item are still to come.
    bool IsLoading() const { return m_loading.has_value(); }
    // Reads every row still to come, now. Whatever needs all the rows or changes the
    // item's links (a command, sorting, an added link) calls it first.
    void FinishLoading();
    // Ends a load without reading the rest: the rows are about to go.
    void StopLoading();
    void AppendLinkRow(const FileInfoRecord& record, int position);
    void RefreshLinkRow(const FileInfoRecord& record, int position);
    // Appends many rows at once, at the end of the list.
    void AppendLinkRows(const std::vector<FileInfoRecord>& records);
    // Empties the list and its row table.
    void ClearList();

    // Hands each link of a walk to the visitor it is given, and says how the walk ended.
    using LinkWalk =
        std::function<Outcome(const std::function<void(const FileInfoRecord&)>& visit)>;
    // Lists the links of a walk after the rows listed, in one step. With replace, the rows
    // listed before go (their row table entries stay) when the walk succeeds.
    Outcome AppendLinkRowsFrom(const LinkWalk& walk, bool replace);

    bool IsBusy() const { return m_busy; }
    void SetBusy(bool busy) { m_busy = busy; }
    // Keeps the tree from reloading the list while an operation works on its rows, all of
    // them: the rows still to come are read first.
    class BusyScope {
    public:
        explicit BusyScope(CLinkListCtrl* list) : m_list(list) {
            m_list->FinishLoading();
            m_list->SetBusy(true);
        }
        ~BusyScope() { m_list->SetBusy(false); }
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        CLinkListCtrl* m_list;
    };
    bool IsCutPending() const { return m_cutPending; }
    // The links of the selected rows are remembered for a paste; nothing is written.
    void CutSelected();
    // The links remembered by the last cut; a paste clears the pending flag and keeps them.
    const std::vector<std::int32_t>& CutList() const { return m_cutList; }
    void ClearCutPending();
    // The link shown in a row.
    std::int32_t LinkIdOf(int row) const;
    // Selects only this row (none for -1), without moving the focus.
    void SelectOnly(int row);

    // Counted from the selection's ranges, never by listing the selected rows.
    int SelectedCount() const;
    int FirstSelectedRow() const;          // -1 when none
    std::vector<int> SelectedRows() const; // ascending
    int RowCount() const;
    // What the command rules read; the caller adds whether an item is selected.
    LinkListState State() const;

    // A click on a column header: sort by it in the list's one direction, then flip it.
    void SortByColumn(int column);
    bool SortAscending() const { return m_ascending; }

    CLinkListModel* Model() const { return m_model; }

    // Whether files dropped from elsewhere can be linked now (an item is selected).
    void SetFileDropRule(std::function<bool()> rule) { m_fileDropRule = std::move(rule); }

signals:
    // The selection, the rows or a flag the command rules read has changed.
    void StateChanged();
    // The list was emptied to show an item's links.
    void ItemLoadStarted();
    // The last rows of an item have arrived.
    void LoadingFinished();
    // A row was double-clicked: its file should open.
    void OpenRequested(const std::string& path);
    void ContextMenuRequested(const QPoint& globalPos);
    // Files from elsewhere (a text/uri-list) were dropped onto the list.
    void FilesDropped(const QByteArray& uriList);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    // The selected rows are dragged as their links' ids; only a move is offered.
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Title, Author and Key Words are edited in place.
    bool IsEditableColumn(int column) const override;
    // Stores the text typed into the link's title, author or key words.
    void EndCellEdit(int row, int column, const std::optional<QString>& text) override;

private:
    void OpenRow(const QModelIndex& index);
    // Reads up to limit rows after those taken, now; the load ends with a short page.
    void LoadPage(int limit);
    void ReadRestInBackground();
    // Takes a page read in the background.
    void TakePage(LinkPage& page);
    // Lists the rows taken as they are due; the last page ends the load.
    void PageTaken(const Outcome& outcome, bool last);

    struct PendingLoad {
        std::int32_t itemId;
        LinkPlace after; // the last link taken
        LinkPlace upTo;  // the item's last link when the load began
    };
    CLinkListModel* m_model;
    std::optional<PendingLoad> m_loading;
    // Reads the rest of the pending load; stopped whenever the load ends.
    std::unique_ptr<CBackgroundLinkRead> m_reading;
    CLibraryService* m_service = nullptr;
    bool m_busy = false;
    bool m_cutPending = false;
    std::vector<std::int32_t> m_cutList;
    bool m_ascending = true;
    std::function<bool()> m_fileDropRule;
};
