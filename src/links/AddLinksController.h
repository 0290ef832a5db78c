#pragma once

#include <QByteArray>
#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class CCommandRegistry;
class CLibraryService;
class CLinkListCtrl;
class QWidget;

// Adding links to the selected item: "Add Link From Files..." and "Add Link From
// Folder...", from the main window, the class tree's menu and the link list's menu.
class CAddLinksController : public QObject {
    Q_OBJECT
public:
    // selectedItem: the id of the class tree's selected item, nothing when the selected node
    // is not an item. window: the parent of the dialogs.
    using ItemQuery = std::function<std::optional<std::int32_t>()>;
    CAddLinksController(CCommandRegistry& registry, ItemQuery selectedItem, QWidget* window,
                        CLinkListCtrl* list, const CLibraryService& service,
                        QObject* parent = nullptr);

    void OnAddLinkFromFiles();
    void OnAddLinkFromFolder();
    // Files and folders dropped from a file manager (a text/uri-list) are linked to the
    // item through the same form, folders walked as Add Link From Folder walks them.
    void AddDroppedFiles(const QByteArray& uriList, std::int32_t itemId);
    // The add-files text another program sent: files and the files below folders go through
    // the form; once it is confirmed, makeItem (given the first path's folder name) makes
    // the item that the links go to. False when nothing was asked (no file at all).
    using ItemMaker = std::function<std::optional<std::int32_t>(const std::string& name)>;
    bool AddPickedPaths(const QByteArray& text, const ItemMaker& makeItem);
    // Whether titles come from the files' content; set by the last confirmed form.
    bool UseTitleName() const { return m_useTitleName; }

private:
    ItemQuery m_selectedItem;
    QWidget* m_window;
    CLinkListCtrl* m_list;
    const CLibraryService& m_service;
    bool m_useTitleName = false;
};
