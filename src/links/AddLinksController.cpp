#include "links/AddLinksController.h"

#include "channel/AddFilesText.h"
#include "commands/CommandIds.h"
#include "commands/CommandRegistry.h"
#include "links/AddLinksFlow.h"
#include "links/DropData.h"
#include "links/FolderBrowser.h"
#include "store/Outcome.h"
#include "ui/AppTitle.h"

#include <QMessageBox>
#include <QSysInfo>

#include <sys/stat.h>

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

void CAddLinksController::AddDroppedFiles(const QByteArray& uriList, std::int32_t itemId) {
    const DroppedPaths dropped = LocalPathsOfUriList(uriList, QSysInfo::machineHostName().toUtf8());
    if (dropped.refused > 0) {
        QMessageBox::information(
            m_window, AppTitle(),
            dropped.refused == 1
                ? QStringLiteral("One dropped address is not a file on this computer and was "
                                 "left out. Only files on this computer can be linked.")
                : QStringLiteral("%1 dropped addresses are not files on this computer and were "
                                 "left out. Only files on this computer can be linked.")
                      .arg(dropped.refused));
    }
    std::vector<std::string> files;
    for (const std::string& path : dropped.paths) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            if (!CollectFilesWithProgress(m_window, path, files)) {
                return; // cancelled: nothing is added
            }
        } else {
            files.push_back(path);
        }
    }
    if (files.empty()) {
        return;
    }
    // Rows are appended to the list only when it shows the item they go to.
    const std::optional<std::int32_t> shown = m_selectedItem();
    ReviewAndAddFiles(m_window, std::move(files), m_service, itemId, m_useTitleName,
                      shown && *shown == itemId ? m_list : nullptr);
}

bool CAddLinksController::AddPickedPaths(const QByteArray& text, const ItemMaker& makeItem) {
    const std::vector<std::string> lines = channel::ReadAddFilesText(
        std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    std::vector<std::string> files;
    for (const std::string& line : lines) {
        if (line.back() == '/') {
            if (!CollectFilesWithProgress(m_window, line, files)) {
                return true; // cancelled: nothing is added
            }
        } else {
            files.push_back(line);
        }
    }
    if (files.empty()) {
        return false; // folders without files: no form
    }
    const std::string name = channel::FolderNameOfPath(lines.front());
    ReviewAndAddFilesTo(
        m_window, std::move(files), m_service, [&](bool) { return makeItem(name); }, m_useTitleName,
        m_list);
    return true;
}
