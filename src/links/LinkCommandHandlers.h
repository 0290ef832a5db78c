#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class CCommandRegistry;
class CLinkListCtrl;

// Registers link commands for the main window and the link list's own menu, each enabled
// by the link commands' rule on the list's state and whether the tree's selection is an item.
using SelectedItemQuery = std::function<std::optional<std::int32_t>()>;
void RegisterLinkCommands(CCommandRegistry& registry, const CLinkListCtrl* list,
                          SelectedItemQuery selectedItem,
                          const std::vector<std::pair<int, std::function<void()>>>& commands);
