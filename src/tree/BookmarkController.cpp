#include "tree/BookmarkController.h"

#include "commands/CommandIds.h"
#include "commands/CommandRegistry.h"
#include "library/LibraryService.h"
#include "links/LinkCommandRules.h"
#include "links/LinkListCtrl.h"
#include "links/LinkListModel.h"
#include "tree/BookmarkListCtrl.h"
#include "ui/CoolTabCtrl.h"
#include "ui/FailureReport.h"

#include <QMenu>

namespace {
constexpr int kBookmarkTab = 3;
} // namespace

CBookmarkController::CBookmarkController(CCommandRegistry& registry, CBookmarkListCtrl* bookmarks,
                                         CCoolTabCtrl* tabs, CLibraryService& service,
                                         QObject* parent)
    : QObject(parent), m_registry(registry), m_bookmarks(bookmarks), m_tabs(tabs),
      m_service(service) {
    registry.SetHandler(ID_EDIT_ADD_TO_BOOKMARK,
                        {[this] { AddToBookmark(); },
                         [this] {
                             return m_links != nullptr &&
                                    LinkCommandEnabled(ID_EDIT_ADD_TO_BOOKMARK, false,
                                                       m_links->State());
                         },
                         {}});

    const CommandScope menu = CommandScope::BookmarkListMenu;
    const auto oneSelected = [this] { return m_bookmarks->SelectedCount() == 1; };
    registry.SetHandler(ID_BOOKMARK_LOAD, {[this] { JumpToSelected(); }, oneSelected, {}}, menu);
    registry.SetHandler(ID_BOOKMARK_DELETE, {[this] { DeleteSelected(); }, oneSelected, {}}, menu);

    connect(bookmarks, &CBookmarkListCtrl::JumpRequested, this, &CBookmarkController::Jump);
    connect(bookmarks, &CBookmarkListCtrl::ContextMenuRequested, this,
            &CBookmarkController::ShowContextMenu);
}

void CBookmarkController::AddToBookmark() {
    if (m_links != nullptr) {
        const int row = m_links->FirstSelectedRow();
        if (row >= 0) {
            BookRecord added;
            const Outcome outcome =
                m_service.AddBookmark(m_links->Model()->EntryOf(row).nId, added);
            if (outcome.Ok()) {
                m_bookmarks->AppendBookmark(added);
            }
            // The tab comes to the front whatever happened, so the list is seen as it is.
            m_tabs->SetActivePage(kBookmarkTab);
            if (!outcome.Ok()) {
                ShowFailure(m_links, QStringLiteral("The link could not be bookmarked."),
                            outcome.message);
            }
            return;
        }
    }
    m_tabs->SetActivePage(kBookmarkTab);
}

void CBookmarkController::Jump(std::int32_t itemId, std::int32_t linkId) {
    if (m_links == nullptr) {
        return;
    }
    // Only the list changes: the class tree keeps its selection.
    const Outcome outcome = m_links->LoadNodeLinks(itemId, linkId);
    if (!outcome.Ok()) {
        ShowFailure(m_bookmarks, QStringLiteral("The links of this bookmark could not be read."),
                    outcome.message);
    }
}

void CBookmarkController::JumpToSelected() {
    const CBookmarkListCtrl::Target target = m_bookmarks->TargetOf(m_bookmarks->FirstSelectedRow());
    Jump(target.itemId, target.linkId);
}

void CBookmarkController::DeleteSelected() {
    const int row = m_bookmarks->FirstSelectedRow();
    if (row < 0) {
        return;
    }
    // Deleting is never reported to the user; a failure is logged by the service and the row
    // stays, so that the list does not claim a deletion the file did not make.
    if (m_service.DeleteBookmark(m_bookmarks->BookmarkIdOf(row)).Ok()) {
        m_bookmarks->RemoveRow(row);
    }
}

void CBookmarkController::ShowContextMenu(const QPoint& globalPos) {
    QMenu* menu =
        m_registry.BuildMenu(BookmarkListMenu(), CommandScope::BookmarkListMenu, m_bookmarks);
    menu->setObjectName(QStringLiteral("BookmarkListMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}
