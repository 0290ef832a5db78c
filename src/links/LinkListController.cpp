#include "links/LinkListController.h"

#include "commands/CommandRegistry.h"
#include "links/LinkListCtrl.h"
#include "links/LinkedFileController.h"
#include "platform/DesktopShell.h"
#include "ui/FailureReport.h"

#include <QMenu>
#include <QUrl>

CLinkListController::CLinkListController(CCommandRegistry& registry, CLinkListCtrl* list,
                                         IDesktopShell& shell, std::function<bool()> cellEditing,
                                         QObject* parent)
    : QObject(parent), m_registry(registry), m_list(list), m_shell(shell),
      m_cellEditing(std::move(cellEditing)) {
    connect(list, &CLinkListCtrl::StateChanged, &registry, &CCommandRegistry::UpdateStates);
    connect(list, &CLinkListCtrl::ContextMenuRequested, this,
            &CLinkListController::ShowContextMenu);
    connect(list, &CLinkListCtrl::OpenRequested, this, &CLinkListController::Open);
}

void CLinkListController::OnNodeSelected(NodeKind kind, std::int32_t itemId) {
    if (m_list->IsBusy() || (m_cellEditing && m_cellEditing())) {
        return;
    }
    m_list->ClearList();
    if (kind == NodeKind::Item) {
        const Outcome outcome = m_list->LoadNodeLinks(itemId, -1);
        if (!outcome.Ok()) {
            ShowFailure(m_list, QStringLiteral("The links of this item could not be read."),
                        outcome.message);
        }
    }
}

void CLinkListController::ShowContextMenu(const QPoint& globalPos) {
    QMenu* menu = m_registry.BuildMenu(LinkListMenu(), CommandScope::LinkListMenu, m_list);
    menu->setObjectName(QStringLiteral("LinkListMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

void CLinkListController::Open(const std::string& path) {
    OpenLinkedFile(m_list, m_shell, path);
}
