#include "links/LinkListCtrl.h"

#include "library/LibraryService.h"
#include "links/DropData.h"
#include "links/LinkListModel.h"
#include "ui/FailureReport.h"
#include "ui/FontScale.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Rows read before LoadNodeLinks returns: more than a screen holds.
constexpr int kFirstPage = 256;
// Rows read at a time while the rest arrives in the background.
constexpr int kBackgroundPage = 8192;
// Rows read at a time when every row is needed now.
constexpr int kFinishPage = 65536;
// A list this long hands its memory back to the system once it is emptied.
constexpr int kManyRows = 10000;

// The allocator keeps what was freed in the middle of its heaps, such as a big list's former
// rows: hands it back. It takes about a millisecond for every 100,000 rows the list held.
void ReturnFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// Empties a model; a big one gives its memory back.
void Empty(CLinkListModel& model) {
    const bool many = model.rowCount() >= kManyRows;
    model.Clear();
    if (many) {
        ReturnFreedMemory();
    }
}

} // namespace

CLinkListCtrl::CLinkListCtrl(QWidget* parent)
    : CCellEditListCtrl(parent), m_model(new CLinkListModel(this)) {
    setObjectName(QStringLiteral("LinkList"));
    setAccessibleName(QStringLiteral("Links"));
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
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);

    QHeaderView* head = header();
    head->setStretchLastSection(false);
    head->setSectionsClickable(true);
    head->setSortIndicatorShown(false);
    head->setSectionsMovable(false);
    const int widths[CLinkListModel::kColumnCount] = {30, 150, 60, 130, 100, 280, 120};
    for (int c = 0; c < CLinkListModel::kColumnCount; ++c) {
        setColumnWidth(c, ScaledWidth(fontMetrics(), widths[c]));
    }
    connect(head, &QHeaderView::sectionClicked, this, &CLinkListCtrl::SortByColumn);
    connect(this, &QAbstractItemView::doubleClicked, this, &CLinkListCtrl::OpenRow);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CLinkListCtrl::StateChanged);
    connect(m_model, &QAbstractItemModel::modelReset, this, &CLinkListCtrl::StateChanged);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &CLinkListCtrl::StateChanged);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &CLinkListCtrl::StateChanged);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, &CLinkListCtrl::StateChanged);
}

CLinkListCtrl::~CLinkListCtrl() {
    StopLoading();
}

void CLinkListCtrl::ClearList() {
    StopLoading();
    Empty(*m_model);
}

void CLinkListCtrl::StopLoading() {
    m_reading.reset();
    m_loading.reset();
}

void CLinkListCtrl::ReadRestInBackground() {
    const PendingLoad& load = *m_loading;
    m_reading =
        m_service->ReadLinksOfItemInBackground(load.itemId, load.after, load.upTo, kBackgroundPage,
                                               this, [this](LinkPage& page) { TakePage(page); });
}

Outcome CLinkListCtrl::LoadNodeLinks(std::int32_t itemId, std::int32_t nIdToSelect) {
    if (m_busy) {
        return Outcome::Success();
    }
    StopLoading();
    Empty(*m_model);
    emit ItemLoadStarted();
    if (m_service == nullptr) {
        return Outcome::Failure(kStatusNotOpen, "no library");
    }
    std::vector<LinkRowEntry> entries;
    entries.reserve(kFirstPage);
    LinkPlace after;
    int count = 0;
    Outcome outcome = m_service->ForEachFirstLinkOfItem(
        itemId, kFirstPage,
        [&](const FileInfoRecord& r) {
            entries.push_back(LinkRowEntry::From(r));
            after = {r.nIndex, r.nId};
        },
        count);
    if (outcome.Ok() && count == kFirstPage) {
        // Links added later come after this one and are shown by whoever adds them.
        std::optional<LinkPlace> last;
        outcome = m_service->LastLinkOfItem(itemId, last);
        if (outcome.Ok() && last) {
            m_loading = PendingLoad{itemId, after, *last};
        }
    }
    if (!outcome.Ok()) {
        entries.clear();
    }
    m_model->AppendEntries(std::move(entries), false);
    int wanted = -1;
    if (nIdToSelect >= 0) {
        const auto find = [&] {
            for (int row = 0; row < m_model->rowCount(); ++row) {
                if (m_model->EntryOf(row).nId == nIdToSelect) {
                    return row;
                }
            }
            return -1;
        };
        wanted = find();
        if (wanted < 0 && m_loading) {
            FinishLoading();
            wanted = find();
        }
    }
    if (m_loading) {
        ReadRestInBackground();
    }
    if (m_model->rowCount() > 0) {
        // Only the selection is set; focus and scrolling stay as they are.
        const int row = wanted >= 0 ? wanted : 0;
        selectionModel()->select(m_model->index(row, 0),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    return outcome;
}

void CLinkListCtrl::LoadPage(int limit) {
    PendingLoad& load = *m_loading;
    int count = 0;
    const Outcome outcome = m_service->ForEachLinkOfItemBetween(
        load.itemId, load.after, load.upTo, limit,
        [&](const FileInfoRecord& r) {
            m_model->AppendUnlisted(r);
            load.after = {r.nIndex, r.nId};
        },
        count);
    PageTaken(outcome, !outcome.Ok() || count < limit);
}

void CLinkListCtrl::TakePage(LinkPage& page) {
    if (!page.rows.Empty()) {
        m_loading->after = page.lastPlace;
        m_model->AppendUnlisted(page.rows);
    }
    PageTaken(page.outcome, page.last);
}

void CLinkListCtrl::PageTaken(const Outcome& outcome, bool last) {
    // The view lays out all its rows after every insertion: the rows read are listed in
    // steps that double the rows listed.
    if (last || m_model->UnlistedCount() >= static_cast<std::size_t>(RowCount())) {
        m_model->ListUnlisted();
    }
    if (!last) {
        return;
    }
    StopLoading();
    if (!outcome.Ok()) {
        ShowFailure(this, QStringLiteral("The rest of the item's links could not be read."),
                    outcome.message);
    }
    emit LoadingFinished();
}

void CLinkListCtrl::FinishLoading() {
    // The pages read in the background and not yet taken are read again from the last row
    // taken.
    m_reading.reset();
    while (m_loading) {
        LoadPage(kFinishPage);
    }
}

void CLinkListCtrl::AppendLinkRow(const FileInfoRecord& record, int position) {
    // A row put after the rows read so far goes after the rows still to come.
    const bool atEnd = position >= RowCount();
    FinishLoading();
    m_model->AppendRow(record, atEnd ? RowCount() : position);
}

void CLinkListCtrl::AppendLinkRows(const std::vector<FileInfoRecord>& records) {
    FinishLoading();
    if (records.size() == 1) {
        m_model->AppendRow(records[0], m_model->rowCount());
        return;
    }
    AppendLinkRowsFrom(
        [&records](const std::function<void(const FileInfoRecord&)>& visit) {
            for (const FileInfoRecord& r : records) {
                visit(r);
            }
            return Outcome::Success();
        },
        false);
}

Outcome CLinkListCtrl::AppendLinkRowsFrom(const LinkWalk& walk, bool replace) {
    if (replace) {
        StopLoading();
    } else {
        FinishLoading();
    }
    std::vector<LinkRowEntry> entries;
    const Outcome outcome =
        walk([&entries](const FileInfoRecord& r) { entries.push_back(LinkRowEntry::From(r)); });
    const bool drop = replace && outcome.Ok();
    const std::vector<int> selected = drop ? std::vector<int>() : SelectedRows();
    m_model->AppendEntries(std::move(entries), drop);
    // A reset loses the selection; keep it when the rows stay.
    if (!selected.empty() && selectionModel()->selectedRows().isEmpty()) {
        for (int row : selected) {
            selectionModel()->select(m_model->index(row, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    return outcome;
}

void CLinkListCtrl::RefreshLinkRow(const FileInfoRecord& record, int position) {
    m_model->RefreshRow(record, position);
}

void CLinkListCtrl::CutSelected() {
    m_cutPending = true;
    m_cutList.clear();
    for (int row : SelectedRows()) {
        m_cutList.push_back(LinkIdOf(row));
    }
    emit StateChanged();
}

void CLinkListCtrl::ClearCutPending() {
    m_cutPending = false;
    emit StateChanged();
}

std::int32_t CLinkListCtrl::LinkIdOf(int row) const {
    return m_model->EntryOf(row).nId;
}

void CLinkListCtrl::SelectOnly(int row) {
    selectionModel()->clearSelection();
    if (row >= 0 && row < RowCount()) {
        selectionModel()->select(m_model->index(row, 0),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
        selectionModel()->setCurrentIndex(m_model->index(row, 0), QItemSelectionModel::NoUpdate);
    }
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

namespace {

// The selected rows as sorted, disjoint intervals [first, last]: a selection's ranges may
// overlap, and each spans all the columns of its rows.
std::vector<std::pair<int, int>> SelectedIntervals(const QItemSelection& selection) {
    std::vector<std::pair<int, int>> ranges;
    ranges.reserve(static_cast<std::size_t>(selection.size()));
    for (const QItemSelectionRange& r : selection) {
        ranges.emplace_back(r.top(), r.bottom());
    }
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<int, int>> merged;
    for (const auto& r : ranges) {
        if (!merged.empty() && r.first <= merged.back().second + 1) {
            merged.back().second = std::max(merged.back().second, r.second);
        } else {
            merged.push_back(r);
        }
    }
    return merged;
}

} // namespace

int CLinkListCtrl::SelectedCount() const {
    int count = 0;
    for (const auto& [first, last] : SelectedIntervals(selectionModel()->selection())) {
        count += last - first + 1;
    }
    return count;
}

int CLinkListCtrl::FirstSelectedRow() const {
    const auto intervals = SelectedIntervals(selectionModel()->selection());
    return intervals.empty() ? -1 : intervals.front().first;
}

LinkListState CLinkListCtrl::State() const {
    LinkListState state;
    const auto intervals = SelectedIntervals(selectionModel()->selection());
    for (const auto& [first, last] : intervals) {
        state.selectedCount += last - first + 1;
    }
    state.firstSelectedRow = intervals.empty() ? -1 : intervals.front().first;
    state.rowCount = RowCount();
    state.cutPending = m_cutPending;
    return state;
}

void CLinkListCtrl::contextMenuEvent(QContextMenuEvent* event) {
    emit ContextMenuRequested(event->globalPos());
}
void CLinkListCtrl::SortByColumn(int column) {
    FinishLoading();
    m_model->Sort(column, m_ascending);
    m_ascending = !m_ascending;
}

void CLinkListCtrl::OpenRow(const QModelIndex& index) {
    if (!index.isValid()) {
        return;
    }
    emit OpenRequested(m_model->PathOf(index.row()));
}

bool CLinkListCtrl::IsEditableColumn(int column) const {
    return column == CLinkListModel::kTitle || column == CLinkListModel::kAuthor ||
           column == CLinkListModel::kKeyWords;
}

void CLinkListCtrl::EndCellEdit(int row, int column, const std::optional<QString>& text) {
    if (!text || !IsEditableColumn(column) || row >= RowCount() || m_service == nullptr) {
        return;
    }
    const LinkText field = column == CLinkListModel::kTitle    ? LinkText::Title
                           : column == CLinkListModel::kAuthor ? LinkText::Author
                                                               : LinkText::KeyWords;
    FileInfoRecord stored;
    const Outcome outcome =
        m_service->UpdateLinkText(LinkIdOf(row), field, text->toStdString(), stored);
    if (outcome.Ok()) {
        // The row shows what the file now holds; its row table entry, which sorting
        // reads, keeps the old value until the item is loaded again.
        m_model->RefreshRow(stored, row);
    } else if (!outcome.NotFound()) {
        ShowFailure(this, QStringLiteral("The change could not be stored."), outcome.message);
    }
}

void CLinkListCtrl::startDrag(Qt::DropActions) {
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) {
        return;
    }
    std::vector<std::int32_t> ids;
    ids.reserve(rows.size());
    for (int row : rows) {
        ids.push_back(LinkIdOf(row));
    }
    auto* drag = new QDrag(this);
    drag->setMimeData(MakeLinkDragData(ids));
    // A small picture that says what is carried.
    const QString text = ids.size() == 1 ? QString::fromStdString(m_model->TitleOf(rows.front()))
                                         : QStringLiteral("%1 links").arg(ids.size());
    const QFontMetrics metrics(font());
    const QSize size(std::min(300, metrics.horizontalAdvance(text) + 8), metrics.height() + 4);
    QPixmap picture(size);
    picture.fill(palette().color(QPalette::Highlight));
    {
        QPainter painter(&picture);
        painter.setPen(palette().color(QPalette::HighlightedText));
        painter.drawText(picture.rect().adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         metrics.elidedText(text, Qt::ElideRight, size.width() - 8));
    }
    drag->setPixmap(picture);
    drag->setHotSpot(QPoint(-8, -8));
    drag->exec(Qt::MoveAction, Qt::MoveAction);
}

namespace {
bool CarriesFiles(const QMimeData* data) {
    return data != nullptr && data->hasFormat(QString::fromLatin1(kUriListFormat)) &&
           !LinkIdsOfDrag(data); // the list's own rows are not dropped back onto it
}
} // namespace

namespace {
void AnswerFileDrag(QDragMoveEvent* event, bool accepted) {
    if (accepted) {
        event->setDropAction(Qt::CopyAction); // the files stay where they are
        event->accept();
    } else {
        event->ignore();
    }
}
} // namespace

void CLinkListCtrl::dragEnterEvent(QDragEnterEvent* event) {
    AnswerFileDrag(event, CarriesFiles(event->mimeData()) && m_fileDropRule && m_fileDropRule());
}

void CLinkListCtrl::dragMoveEvent(QDragMoveEvent* event) {
    AnswerFileDrag(event, CarriesFiles(event->mimeData()) && m_fileDropRule && m_fileDropRule());
}

void CLinkListCtrl::dropEvent(QDropEvent* event) {
    if (!CarriesFiles(event->mimeData()) || !m_fileDropRule || !m_fileDropRule()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // Handled once the drop is over: the file manager is not kept waiting by the form.
    QTimer::singleShot(0, this,
                       [this, list = event->mimeData()->data(QString::fromLatin1(kUriListFormat))] {
                           emit FilesDropped(list);
                       });
}
