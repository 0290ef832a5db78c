#include "links/LinkEditController.h"

#include "commands/CommandIds.h"
#include "commands/CommandRegistry.h"
#include "library/LibraryService.h"
#include "links/LinkCommandHandlers.h"
#include "links/LinkCommandRules.h"
#include "links/LinkListCtrl.h"
#include "links/LinkListModel.h"
#include "ui/AppTitle.h"
#include "ui/FailureReport.h"

#include <QMessageBox>

#include <unordered_set>

CLinkEditController::CLinkEditController(CCommandRegistry& registry, CLinkListCtrl* list,
                                         CLibraryService& service, SelectedItem selectedItem,
                                         QObject* parent)
    : QObject(parent), m_list(list), m_service(service), m_selectedItem(std::move(selectedItem)) {
    m_askDelete = [list](const QString& question) {
        return QMessageBox::question(list, AppTitle(), question,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    const std::pair<int, std::function<void()>> commands[] = {
        {ID_EDIT_CUT_LINK, [this] { OnCutLink(); }},
        {ID_EDIT_PASTE_LINK, [this] { OnPasteLink(); }},
        {ID_EDIT_DELETE_LINK, [this] { OnDeleteLink(); }},
        {ID_EDIT_MOVE_UP, [this] { OnMoveLink(-1); }},
        {ID_EDIT_MOVE_DOWN, [this] { OnMoveLink(+1); }},
        {ID_EDIT_MOVE_TO_TOP, [this] { OnMoveLinkToTop(); }},
    };
    // Edit List Info: a check mark, from the main menu and the toolbar only.
    registry.SetHandler(ID_EDIT_LIST_INFO,
                        {[this] { m_list->SetEditMode(!m_list->IsEditMode()); },
                         [] { return LinkCommandEnabled(ID_EDIT_LIST_INFO, false, {}); },
                         [this] { return m_list->IsEditMode(); }},
                        CommandScope::Frame);
    RegisterLinkCommands(registry, m_list, m_selectedItem,
                         {std::begin(commands), std::end(commands)});
}

void CLinkEditController::OnCutLink() {
    m_list->CutSelected();
}

void CLinkEditController::OnPasteLink() {
    const std::optional<std::int32_t> target = m_selectedItem();
    if (!m_list->IsCutPending() || !target) {
        return;
    }
    m_list->ClearCutPending();
    {
        CLinkListCtrl::BusyScope busy(m_list);
        std::vector<FileInfoRecord> moved;
        const Outcome outcome = m_service.MoveLinksToItem(m_list->CutList(), *target, moved);
        if (!outcome.Ok()) {
            ShowFailure(m_list, QStringLiteral("The links could not be moved."), outcome.message);
        }
        m_list->AppendLinkRows(moved);
    }
    m_list->SelectOnly(0);
}

void CLinkEditController::OnDeleteLink() {
    const std::vector<int> rows = m_list->SelectedRows();
    if (rows.empty() || !m_askDelete(QStringLiteral("Can not be recovered if deleted.  Delete?"))) {
        return;
    }
    {
        CLinkListCtrl::BusyScope busy(m_list);
        std::vector<std::int32_t> ids;
        ids.reserve(rows.size());
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            ids.push_back(m_list->LinkIdOf(*it));
        }
        const Outcome outcome = m_service.DeleteLinks(ids);
        if (!outcome.Ok()) {
            ShowFailure(m_list, QStringLiteral("The links could not be deleted."), outcome.message);
            return;
        }
        m_list->Model()->RemoveRows(rows);
    }
    m_list->SelectOnly(m_list->RowCount() > 0 ? 0 : -1);
}

void CLinkEditController::OnMoveLink(int step) {
    const LinkListState state = m_list->State();
    const int a = state.firstSelectedRow;
    const int b = a + step;
    if (state.selectedCount != 1 || b < 0 || b >= state.rowCount) {
        return;
    }
    FileInfoRecord moving;
    FileInfoRecord neighbour;
    const Outcome outcome =
        m_service.SwapLinkPositions(m_list->LinkIdOf(a), m_list->LinkIdOf(b), moving, neighbour);
    if (outcome.NotFound()) {
        return; // a link that is gone moves nowhere
    }
    if (!outcome.Ok()) {
        ShowFailure(m_list, QStringLiteral("The link could not be moved."), outcome.message);
        return;
    }
    m_list->Model()->SwapRows(a, b);
    m_list->RefreshLinkRow(moving, b);
    m_list->RefreshLinkRow(neighbour, a);
    m_list->SelectOnly(b);
}

void CLinkEditController::OnMoveLinkToTop() {
    const LinkListState state = m_list->State();
    if (state.selectedCount != 1) {
        return;
    }
    const int a = state.firstSelectedRow;
    FileInfoRecord link;
    const Outcome outcome = m_service.MoveLinkToTop(m_list->LinkIdOf(a), link);
    if (outcome.Ok()) {
        m_list->Model()->MoveRowToTop(a);
        m_list->RefreshLinkRow(link, 0);
    } else if (!outcome.NotFound()) {
        ShowFailure(m_list, QStringLiteral("The link could not be moved to the top."),
                    outcome.message);
        return;
    }
    m_list->SelectOnly(0);
}

void CLinkEditController::MoveLinksOnto(const std::vector<std::int32_t>& linkIds,
                                        std::int32_t itemId) {
    if (linkIds.empty()) {
        return;
    }
    CLinkListCtrl::BusyScope busy(m_list);
    std::vector<FileInfoRecord> moved;
    const Outcome outcome = m_service.MoveLinksToItem(linkIds, itemId, moved);
    if (!outcome.Ok()) {
        ShowFailure(m_list, QStringLiteral("The links could not be moved."), outcome.message);
        return;
    }
    std::unordered_set<std::int32_t> gone;
    for (const FileInfoRecord& record : moved) {
        gone.insert(record.nId);
    }
    std::vector<int> rows;
    for (int row = 0; !gone.empty() && row < m_list->RowCount(); ++row) {
        if (gone.count(m_list->LinkIdOf(row)) != 0) {
            rows.push_back(row);
        }
    }
    if (!rows.empty()) {
        m_list->Model()->RemoveRows(rows);
        m_list->SelectOnly(m_list->RowCount() > 0 ? std::min(rows.front(), m_list->RowCount() - 1)
                                                  : -1);
    }
}
