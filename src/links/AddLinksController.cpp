#include "links/AddLinksController.h"

#include "commands/CommandIds.h"
#include "commands/CommandRegistry.h"
#include "links/AddLinksFlow.h"
#include "links/FolderBrowser.h"
#include "store/Outcome.h"

CAddLinksController::CAddLinksController(CCommandRegistry& registry, ItemQuery selectedItem,
                                         QWidget* window, CLinkListCtrl* list,
                                         const CLibraryService& service, QObject* parent)
    : QObject(parent), m_selectedItem(std::move(selectedItem)), m_window(window), m_list(list),
      m_service(service) {
    const auto itemSelected = [this] { return m_selectedItem().has_value(); };
    for (CommandScope scope :
         {CommandScope::Frame, CommandScope::ClassTreeMenu, CommandScope::LinkListMenu}) {
        registry.SetHandler(ID_FILE_ADD_FROM_FILES,
                            {[this] { OnAddLinkFromFiles(); }, itemSelected, {}}, scope);
        registry.SetHandler(ID_FILE_ADD_FROM_FOLDER,
                            {[this] { OnAddLinkFromFolder(); }, itemSelected, {}}, scope);
    }
}

void CAddLinksController::OnAddLinkFromFiles() {
    const std::optional<std::int32_t> item = m_selectedItem();
    if (!item) {
        return;
    }
    std::vector<std::string> files = ChooseFiles(m_window);
    if (files.empty()) {
        return;
    }
    ReviewAndAddFiles(m_window, std::move(files), m_service, *item, m_useTitleName, m_list);
}

void CAddLinksController::OnAddLinkFromFolder() {
    const std::optional<std::int32_t> item = m_selectedItem();
    if (!item) {
        return;
    }
    const std::string folder = CFolderBrowser(m_window, false).Browse();
    if (folder.empty()) {
        return;
    }
    std::vector<std::string> files;
    if (!CollectFilesWithProgress(m_window, folder, files)) {
        return; // cancelled: nothing is added
    }
    ReviewAndAddFiles(m_window, std::move(files), m_service, *item, m_useTitleName, m_list);
}
