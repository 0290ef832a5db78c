#include "links/LinkListCtrl.h"

#include "links/LinkListModel.h"
#include "store/QuerySets.h"
#include "store/Statements.h"
#include "ui/CommandIds.h"

#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QHeaderView>
#include <QMenu>
#include <QUrl>

namespace {

struct ContextEntry {
    int command; // 0: separator
    const char* text;
};

const ContextEntry kContextMenu[] = {
    {ID_FILE_ADD_FROM_FILES, "Add Link From Files...\tCtrl+F"},
    {ID_FILE_ADD_FROM_FOLDER, "Add Link From Folder...\tCtrl+L"},
    {0, nullptr},
    {ID_EDIT_CUT_LINK, "Cut Link\tCtrl+C"},
    {ID_EDIT_PASTE_LINK, "Paste Link\tCtrl+V"},
    {ID_EDIT_DELETE_LINK, "Delete File Link\tCtrl+D"},
    {ID_EDIT_CREATE_HTML, "Create Html File"},
    {0, nullptr},
    {ID_FILE_OPEN_FILE, "Open File\tCtrl+O"},
    {ID_FILE_GO_TO_FOLDER, "Go To File Folder"},
    {ID_FILE_MOVE_TO, "Move File To..."},
    {ID_FILE_COPY_TO, "Copy Files To..."},
    {ID_FILE_DELETE_FILES, "Delete Files"},
    {0, nullptr},
    {ID_EDIT_MOVE_UP, "Move Link Up"},
    {ID_EDIT_MOVE_DOWN, "Move Link Down"},
    {ID_EDIT_MOVE_TO_TOP, "Move Link To Top"},
};

} // namespace

QUrl FileUrlOfPath(const std::string& path) {
    return QUrl::fromEncoded(QByteArrayLiteral("file://") +
                             QByteArray::fromStdString(path).toPercentEncoding("/"));
}

CLinkListCtrl::CLinkListCtrl(QWidget* parent)
    : QTreeView(parent), m_model(new CLinkListModel(this)) {
    setObjectName(QStringLiteral("LinkList"));
    setModel(m_model);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setIconSize(QSize(16, 16));
    setTextElideMode(Qt::ElideRight);

    QHeaderView* head = header();
    head->setStretchLastSection(false);
    head->setSectionsClickable(true);
    head->setSortIndicatorShown(false);
    head->setSectionsMovable(false);
    const int widths[CLinkListModel::kColumnCount] = {30, 150, 60, 130, 100, 280, 120};
    for (int c = 0; c < CLinkListModel::kColumnCount; ++c) {
        setColumnWidth(c, widths[c]);
    }
    connect(head, &QHeaderView::sectionClicked, this, &CLinkListCtrl::SortByColumn);
    connect(this, &QAbstractItemView::doubleClicked, this, &CLinkListCtrl::OpenRow);
}

void CLinkListCtrl::SetCommandHandler(int command, std::function<void()> handler) {
    m_handlers[command] = std::move(handler);
}

void CLinkListCtrl::ClearList() {
    m_model->Clear();
}

void CLinkListCtrl::LoadNodeLinks(std::int32_t itemId, std::int32_t nIdToSelect) {
    if (m_busy) {
        return;
    }
    m_model->Clear();
    CFileInfoSet set(FillIds(kLinksOfItemInOrder, {itemId}));
    set.SetLibraryPath(m_libraryPath);
    int wanted = -1;
    if (set.OpenLibrary() >= 0 && set.OpenRows() == kStatusOk) {
        m_model->BeginBulk();
        int i = 0;
        while (set.MoveNext() == kStatusOk) {
            if (wanted < 0 && set.m_record.nId == nIdToSelect) {
                wanted = i;
            }
            m_model->AppendBulk(set.m_record);
            ++i;
        }
        m_model->EndBulk();
    }
    if (m_model->rowCount() > 0) {
        // Only the selection is set; focus and scrolling stay as they are.
        const int row = wanted >= 0 ? wanted : 0;
        selectionModel()->select(m_model->index(row, 0),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

void CLinkListCtrl::AppendLinkRow(const FileInfoRecord& record, int position) {
    m_model->AppendRow(record, position);
}

void CLinkListCtrl::AppendLinkRows(const std::vector<FileInfoRecord>& records) {
    if (records.size() == 1) {
        m_model->AppendRow(records[0], m_model->rowCount());
        return;
    }
    // A reset loses the selection; keep it.
    const std::vector<int> selected = SelectedRows();
    m_model->BeginBulk();
    for (const FileInfoRecord& r : records) {
        m_model->AppendBulk(r);
    }
    m_model->EndBulk();
    for (int row : selected) {
        selectionModel()->select(m_model->index(row, 0),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

void CLinkListCtrl::RefreshLinkRow(const FileInfoRecord& record, int position) {
    m_model->RefreshRow(record, position);
}

int CLinkListCtrl::RowCount() const {
    return m_model->rowCount();
}

std::vector<int> CLinkListCtrl::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

int CLinkListCtrl::SelectedCount() const {
    return static_cast<int>(selectionModel()->selectedRows().size());
}

int CLinkListCtrl::FirstSelectedRow() const {
    const std::vector<int> rows = SelectedRows();
    return rows.empty() ? -1 : rows.front();
}

bool CLinkListCtrl::IsCommandEnabled(int command, bool fromContextMenu) const {
    const int selected = SelectedCount();
    const bool item = m_isItemSelected && m_isItemSelected();
    switch (command) {
    case ID_FILE_ADD_FROM_FILES:
    case ID_FILE_ADD_FROM_FOLDER:
        return item;
    case ID_EDIT_PASTE_LINK:
        return m_cutPending && item;
    case ID_EDIT_DELETE_LINK:
        return fromContextMenu ? selected >= 1 : selected == 1;
    case ID_EDIT_CREATE_HTML:
        return RowCount() > 0;
    case ID_EDIT_CUT_LINK:
    case ID_FILE_OPEN_FILE:
    case ID_FILE_GO_TO_FOLDER:
    case ID_FILE_MOVE_TO:
    case ID_FILE_COPY_TO:
    case ID_FILE_DELETE_FILES:
        return selected >= 1;
    case ID_EDIT_MOVE_UP:
        return selected == 1 && FirstSelectedRow() != 0;
    case ID_EDIT_MOVE_DOWN:
        return selected == 1 && FirstSelectedRow() != RowCount() - 1;
    case ID_EDIT_MOVE_TO_TOP:
        return selected == 1;
    // Not in the list's own menu.
    case ID_EDIT_ADD_TO_BOOKMARK:
        return !fromContextMenu && selected == 1;
    case ID_EDIT_LIST_INFO:
        return !fromContextMenu;
    default:
        return false;
    }
}

QMenu* CLinkListCtrl::BuildContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    for (const ContextEntry& e : kContextMenu) {
        if (e.command == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromLatin1(e.text));
        action->setData(e.command);
        const auto handler = m_handlers.find(e.command);
        action->setEnabled(handler != m_handlers.end() && IsCommandEnabled(e.command, true));
        if (handler != m_handlers.end()) {
            connect(action, &QAction::triggered, this, handler->second);
        }
    }
    return menu;
}

void CLinkListCtrl::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = BuildContextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void CLinkListCtrl::SortByColumn(int column) {
    m_model->Sort(column, m_ascending);
    m_ascending = !m_ascending;
}

void CLinkListCtrl::OpenRow(const QModelIndex& index) {
    if (!index.isValid()) {
        return;
    }
    QDesktopServices::openUrl(FileUrlOfPath(m_model->PathOf(index.row())));
}
