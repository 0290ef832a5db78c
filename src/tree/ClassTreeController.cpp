#include "tree/ClassTreeController.h"

#include "commands/CommandIds.h"
#include "commands/CommandRegistry.h"
#include "tree/ClassTreeCtrl.h"
#include "ui/CoolTabCtrl.h"

#include <QMenu>

namespace {
constexpr int kDirectoryTab = 0;
constexpr int kSearchTab = 2;
} // namespace

CClassTreeController::CClassTreeController(CCommandRegistry& registry, CClassTreeCtrl* tree,
                                           CCoolTabCtrl* tabs, QObject* parent)
    : QObject(parent), m_registry(registry), m_tree(tree), m_tabs(tabs) {
    // From the main window the tree's commands count only while its tab is shown; either
    // way the tab is shown afterwards.
    const auto fromFrame = [this] {
        return m_tabs->GetActivePage() == kDirectoryTab && m_tree->CanMakeChild();
    };
    registry.SetHandler(ID_FILE_NEW_CLASS, {[this] {
                                                m_tree->OnNewClass();
                                                m_tabs->SetActivePage(kDirectoryTab);
                                            },
                                            fromFrame,
                                            {}});
    registry.SetHandler(ID_FILE_NEW_ITEM, {[this] {
                                               m_tree->OnNewItem();
                                               m_tabs->SetActivePage(kDirectoryTab);
                                           },
                                           fromFrame,
                                           {}});

    const CommandScope menu = CommandScope::ClassTreeMenu;
    const auto canMakeChild = [this] { return m_tree->CanMakeChild(); };
    registry.SetHandler(ID_FILE_NEW_CLASS, {[this] { m_tree->OnNewClass(); }, canMakeChild, {}},
                        menu);
    registry.SetHandler(ID_FILE_NEW_ITEM, {[this] { m_tree->OnNewItem(); }, canMakeChild, {}},
                        menu);
    registry.SetHandler(
        ID_EDIT_DELETE_LINK,
        {[this] { m_tree->OnDelete(); }, [this] { return m_tree->CanDeleteSelected(); }, {}}, menu);
    registry.SetHandler(
        ID_TREE_RENAME,
        {[this] { m_tree->OnRename(); }, [this] { return m_tree->CanRenameSelected(); }, {}}, menu);
    registry.SetHandler(ID_FILE_SEARCH, {[this] { m_tabs->SetActivePage(kSearchTab); }, {}, {}},
                        menu);

    connect(tree, &CClassTreeCtrl::ContextMenuRequested, this,
            &CClassTreeController::ShowContextMenu);
}

void CClassTreeController::ShowContextMenu(const QPoint& globalPos) {
    QMenu* menu = m_registry.BuildMenu(ClassTreeMenu(), CommandScope::ClassTreeMenu, m_tree);
    menu->setObjectName(QStringLiteral("ClassTreeMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}
