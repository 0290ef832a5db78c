#include "links/LinkCommandHandlers.h"

#include "commands/CommandRegistry.h"
#include "links/LinkCommandRules.h"
#include "links/LinkListCtrl.h"

void RegisterLinkCommands(CCommandRegistry& registry, const CLinkListCtrl* list,
                          SelectedItemQuery selectedItem,
                          const std::vector<std::pair<int, std::function<void()>>>& commands) {
    for (const auto& [id, run] : commands) {
        for (CommandScope scope : {CommandScope::Frame, CommandScope::LinkListMenu}) {
            const bool fromMenu = scope == CommandScope::LinkListMenu;
            registry.SetHandler(id,
                                {run,
                                 [list, selectedItem, id = id, fromMenu] {
                                     LinkListState state = list->State();
                                     state.itemSelected =
                                         selectedItem && selectedItem().has_value();
                                     return LinkCommandEnabled(id, fromMenu, state);
                                 },
                                 {}},
                                scope);
        }
    }
}
